// kavrex against the util-linux tool that does the same job, on the same
// image, as whole processes in pairs (bench/paired_timing.hpp): each figure
// is the median of the pairs' ratios, kavrex over the peer, for the wall
// time and for the CPU time the system charged. Below 1.00 kavrex is the
// faster. The load averages before and after say how busy the host was.
//
// Usage: bench_peers [pairs]   (default 21 pairs a figure)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_main.hpp"
#include "bench/paired_timing.hpp"
#include "bench/sfdisk_disks.hpp"

namespace kavrex::bench {
namespace {

constexpr int kDefaultPairs = 21;

struct Figure {
  std::string name;
  Spawn kavrex;
  Spawn peer;
  std::string goal;
};

std::vector<std::string> kavrexOn(const std::filesystem::path& image, bool chain,
                                  std::vector<std::string> words) {
  std::vector<std::string> argv = {KAVREX_BINARY, "--hdd", image.string()};
  if (chain) argv.insert(argv.end(), {"--geometry", kChainGeometry});
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

std::string written(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  return path.string();
}

// The flush calls (fsync, fdatasync) of one run, counted by strace; -1
// without strace (Debian package strace).
int flushCalls(const TempDir& scratch, const Spawn& spawn, const std::string& what) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  const auto trace = scratch / "flushes.trace";
  Spawn traced = spawn;
  traced.argv.insert(traced.argv.begin(),
                     {"/usr/bin/strace", "-f", "-qq", "-e", "trace=fsync,fdatasync", "-o", trace.string()});
  runOnce(traced, what + " under strace");
  std::ifstream in(trace);
  int calls = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) ++calls;
  }
  return calls;
}

void printFigure(const Figure& figure, int pairs) {
  const Pairs timed = timePairs(figure.kavrex, figure.peer, pairs, "kavrex (" + figure.name + ")",
                                "the peer (" + figure.name + ")");
  std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %s |\n", figure.name.c_str(),
              medianOf(timed.a, &RunTime::wall) * 1e3, medianOf(timed.b, &RunTime::wall) * 1e3,
              medianRatio(timed, &RunTime::wall), medianRatio(timed, &RunTime::cpu), figure.goal.c_str());
  std::fflush(stdout);
}

int compare(int pairs) {
  const TempDir scratch;
  const std::string sfdisk = sfdiskPath();
  const auto chain = scratch / "chain.img";
  partitionTableChain(scratch, chain);
  const auto small = scratch / "small.img";
  partitionThreePrimaries(scratch, small);

  // The restore: kavrex puts the 88 sectors of its own backup of the chain
  // disk back on a copy (the MBR, the 62 sectors after it and the 25
  // extended tables; every question answered yes), sfdisk writes the tables
  // of its own dump on another copy.
  const auto backup = scratch / "chain.bak";
  runOnce({kavrexOn(chain, true, {"tofile", backup.string()}), written(scratch / "yes1", "y\n")},
          "kavrex tofile (the backup to restore)");
  const auto dump = scratch / "chain.dump";
  runOnce({{sfdisk, "-d", chain.string()}, "/dev/null", dump.string()}, "sfdisk -d (the dump to restore)");
  const auto kavrexTarget = scratch / "restored-by-kavrex.img";
  const auto sfdiskTarget = scratch / "restored-by-sfdisk.img";
  std::filesystem::copy_file(chain, kavrexTarget);
  std::filesystem::copy_file(chain, sfdiskTarget);

  const std::string yes = written(scratch / "yes", "y\ny\ny\ny\ny\ny\n");
  const std::string dumpOfChain = (scratch / "dump-of-chain.txt").string();
  const std::vector<Figure> figures = {
      {"`view`, 26 table sectors, vs `sfdisk -d`", {kavrexOn(chain, true, {"view"})},
       {{sfdisk, "-d", chain.string()}}, "<= 0.60"},
      {"`view`, 64 MiB, 3 primaries, vs `sfdisk -d`", {kavrexOn(small, false, {"view"})},
       {{sfdisk, "-d", small.string()}}, "<= 0.60"},
      {"`kavrex --version` vs `sfdisk --version`", {{KAVREX_BINARY, "--version"}},
       {{sfdisk, "--version"}}, "<= 0.60"},
      {"`dump` vs `view`, 26 table sectors", {kavrexOn(chain, true, {"dump"})},
       {kavrexOn(chain, true, {"view"})}, "<= 1.10"},
      {"`tohdd`, 88 sectors, vs `sfdisk < dump`",
       {kavrexOn(kavrexTarget, true, {"tohdd", backup.string()}), yes},
       {{sfdisk, "--no-reread", "--no-tell-kernel", sfdiskTarget.string()}, dump.string()}, "<= 0.50"},
      {"`tofile` vs `sfdisk -d > file`",
       {kavrexOn(chain, true, {"tofile", (scratch / "timed.bak").string()}), yes},
       {{sfdisk, "-d", chain.string()}, "/dev/null", dumpOfChain}, "<= 1.00"},
      {"`quorvane2`, `E`, 26 table sectors, vs `sfdisk -d`",
       {kavrexOn(chain, true, {"quorvane2"}), written(scratch / "keys", "E\n")},
       {{sfdisk, "-d", chain.string()}}, "<= 1.00"},
  };

  std::printf("kavrex against its peers, %d pairs a figure, load average %s at the start\n", pairs,
              loadAverage().c_str());
  std::printf("| figure | kavrex ms | peer ms | ratio, wall | ratio, CPU | goal |\n");
  std::printf("| --- | --- | --- | --- | --- | --- |\n");
  for (const Figure& figure : figures) printFigure(figure, pairs);
  std::printf("(times: medians of the runs; ratios: medians of the pairs' ratios)\n");

  // The flushes: the restore of the 88 sectors, and a V2 install with its
  // copy file (bu=) on a fresh copy of the chain disk.
  const auto installTarget = scratch / "installed.img";
  std::filesystem::copy_file(chain, installTarget);
  const Spawn install{kavrexOn(installTarget, true, {"inst", "bu=" + (scratch / "inst.bak").string()}), yes};
  // The install may take one barrier more than the restore: its sectors
  // 2-14 reach the disk before its sector 1.
  std::printf("flush calls (strace): tohdd of the 88 sectors %d (the goal: at most 3), inst bu= %d (at most 4)\n",
              flushCalls(scratch, figures[4].kavrex, "kavrex tohdd"), flushCalls(scratch, install, "kavrex inst bu="));
  std::printf("load average %s at the end\n", loadAverage().c_str());
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main(int argc, char** argv) {
  using namespace kavrex::bench;
  return reportingFailures("bench_peers",
                           [&] { return compare(runsArgument("bench_peers", argc, argv, kDefaultPairs)); });
}
