# The Debian package, made by CPack from the install rules (scripts/package.sh).
# The runtime dependencies come from dpkg-shlibdeps, which names the package
# of every shared library the program links (libx86emu, libncurses, libc ...).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "boot manager for BIOS PCs")
set(CPACK_PACKAGE_DESCRIPTION
    "kavrex installs a boot menu into the master boot record of a hard disk or
diskette of a BIOS PC. At every power-on the menu lets you choose which
partition of which disk starts, and hides the others by switching their
partition type IDs. The tool also lists and dumps partition tables, backs the
boot area up to a file and restores it, and runs the boot menu as a test in
an emulated PC.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project's own address, no person's.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kavrex developers <maintainers@kavrex.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
