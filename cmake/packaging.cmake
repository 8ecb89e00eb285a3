# The Debian package, made by `cpack` in a configured build folder (the release build:
# `cmake --preset release && cmake --build --preset release && cd build/release && cpack`).
set(TRQ05_MAINTAINER "trq05 maintainers <maintainers@trq05.org>"
    CACHE STRING "The maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trq05)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the trq05 developers")
set(CPACK_PACKAGE_CONTACT ${TRQ05_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRQ05_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages are found from what the program links; the screen needs a CJK font,
# and Qt's standard dialogs speak Chinese with Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming | fonts-wqy-zenhei, qt6-translations-l10n")
# An office's shared server is a choice, not a need.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql, postgresql-client")
# The first line is the synopsis; CPack indents the others as the control file wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "employee-record search of the housing-subsidy office
Clerks of a housing-subsidy office compose a query of several conditions
over the employee records (a name, an identity number, a work unit, a
bank, an area range, a range of months, a subsidy category), run it,
browse the matching rows, print them, save them as CSV, text, HTML or
Excel, and edit one record without overwriting another clerk's change.
.
The records live in an SQLite database on the clerk's machine or on a
PostgreSQL server the office shares. A demo database of made-up records
is made in the user's data folder on first start.")

include(CPack)
