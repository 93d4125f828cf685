# What "cmake --install" and the package put where: the program in bin/, the
# manual page in share/man/man8/, the copyright file in share/doc/kavrex/, the bash completion where bash-completion
# looks for it, and the two boot blocks in share/kavrex/ for people who want
# to inspect them.
include(GNUInstallDirs)

install(TARGETS kavrex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/kavrex.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
# Debian's place for the copyright file, share/doc/kavrex/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/completion/kavrex
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_BINARY_DIR}/ipl1.bin ${PROJECT_BINARY_DIR}/ipl2.bin
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kavrex)
