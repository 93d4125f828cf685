#pragma once
// Exit codes of a run that no command's own result decides.

namespace kavrex::tool {

// Words were given, but they form no command that can run (an unknown word,
// a command without its file, a second file word): the usage text, and
// nothing ran. A bare "kavrex" shows the usage text with 0.
inline constexpr int kExitUsage = 2;

// Standard input ended at a question: it counts as no, so nothing was
// written, but a script learns that nobody answered.
inline constexpr int kExitNoAnswer = 3;

}  // namespace kavrex::tool
