# The Debian package, built by "cpack -G DEB" in a build folder: what "cmake --install" puts in
# place, under /usr, the binary stripped, its library dependencies from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME velmorix)
set(CPACK_PACKAGE_VENDOR "The velmorix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search the posts of one LiveJournal journal")
# One paragraph in lines of Debian's width; CPack indents them as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION "velmorix walks a LiveJournal journal's month archive pages, loads every
post they link to, tests each post's visible text (plain text, a regular
expression, wildcards or OR/THEN words) and writes an HTML report with a line
of context around every match. It has a window and a command line; the
command line needs no display.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/velmorix/velmorix")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The velmorix developers <velmorix@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window's platform plugins and the SQL
# driver that reads Firefox's cookies; the certificates for https, the desktop's opener for the
# report and a font, wanted but not needed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils, fonts-dejavu-core")
include(CPack)
