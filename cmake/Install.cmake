# How Tarvel is installed as a Linux program: the three programs, the prefix table as a
# read-only seed, the menu entry, icons, AppStream metadata, manual pages and shell completion,
# and a Debian package built by CPack from the same rules.
include(GNUInstallDirs)

set(TARVEL_APP_ID "example.tarvel.Tarvel")

install(TARGETS tarvel tarvel-lookup tarvel-prefixes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs look for the seed at ../share/tarvel beside their bin/ folder. It is read-only
# to everyone but its owner (root, in the package), with the mode Debian's policy gives data
# files; the programs only read it.
install(FILES ${TARVEL_SEED_DB} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvel
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES data/${TARVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${TARVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/${TARVEL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The bitmap icons are rendered from the one drawing at build time.
find_program(TARVEL_RSVG_CONVERT rsvg-convert)
if(NOT TARVEL_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install the Debian package librsvg2-bin (it renders the icons)")
endif()
set(tarvel_icon_pngs)
foreach(size 16 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${TARVEL_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${TARVEL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/data/icons/${TARVEL_APP_ID}.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/data/icons/${TARVEL_APP_ID}.svg
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND tarvel_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tarvel_icons ALL DEPENDS ${tarvel_icon_pngs})

# Manual pages and the Debian changelog compressed as Debian's tools do it: gzip -9n stores
# neither the name nor the time, so the same sources give the same package.
find_program(TARVEL_GZIP gzip)
if(NOT TARVEL_GZIP)
  message(FATAL_ERROR "gzip not found: install the Debian package gzip")
endif()
set(tarvel_compressed)
function(tarvel_gzip source output)
  get_filename_component(folder ${output} DIRECTORY)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${TARVEL_GZIP} -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  set(tarvel_compressed ${tarvel_compressed} ${output} PARENT_SCOPE)
endfunction()

foreach(page tarvel tarvel-lookup tarvel-prefixes)
  set(gz ${CMAKE_BINARY_DIR}/man/man1/${page}.1.gz)
  tarvel_gzip(${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# /usr/share/doc/tarvel, as Debian names it (not CMAKE_INSTALL_DOCDIR, which follows the
# project's name): Tarvel's terms and the prefix data's origin, version and licence in Debian's
# machine-readable copyright format, and the Debian changelog, whose newest entry must be the
# package's version.
set(TARVEL_DEBIAN_REVISION 1)
set(tarvel_debian_version "${PROJECT_VERSION}-${TARVEL_DEBIAN_REVISION}")
file(STRINGS ${CMAKE_SOURCE_DIR}/data/package/changelog tarvel_changelog_top LIMIT_COUNT 1)
if(NOT tarvel_changelog_top MATCHES "^tarvel \\(${tarvel_debian_version}\\) ")
  message(FATAL_ERROR "data/package/changelog begins with \"${tarvel_changelog_top}\": its newest entry "
                      "must be for version ${tarvel_debian_version}")
endif()
set(tarvel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tarvel)
tarvel_gzip(${CMAKE_SOURCE_DIR}/data/package/changelog ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz)
set(tarvel_copyright ${CMAKE_BINARY_DIR}/package/copyright)
add_custom_command(
  OUTPUT ${tarvel_copyright}
  COMMAND ${CMAKE_COMMAND} -DVERSION_FILE=${TARVEL_SEED_DATA_VERSION}
          -DTEMPLATE=${CMAKE_SOURCE_DIR}/data/package/copyright.in -DOUTPUT=${tarvel_copyright}
          -P ${CMAKE_SOURCE_DIR}/cmake/PackageCopyright.cmake
  DEPENDS ${TARVEL_SEED_DATA_VERSION} ${CMAKE_SOURCE_DIR}/data/package/copyright.in
          ${CMAKE_SOURCE_DIR}/cmake/PackageCopyright.cmake
  VERBATIM)
add_custom_target(tarvel_package_docs ALL DEPENDS ${tarvel_compressed} ${tarvel_copyright})
# The version file is made in tools/, whose rules this folder's cannot see: the seed's target
# comes first, and the file's time stamp then says whether the copyright file is out of date.
add_dependencies(tarvel_package_docs tarvel_seed_db)
install(FILES ${tarvel_copyright} ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz DESTINATION ${tarvel_doc_dir})
foreach(tool tarvel-lookup tarvel-prefixes)
  install(FILES data/completion/${tool} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# cpack -G DEB from the build folder: tarvel_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME "tarvel")
set(CPACK_PACKAGE_VENDOR "Tarvel")
set(CPACK_PACKAGE_CONTACT "Tarvel <support@tarvel.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://tarvel.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "where Chinese mobile numbers are registered, looked up in bulk")
# Wrapped as the control file shows it: lines of up to 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Tarvel tells, for long lists of Chinese mobile numbers, the province, the city
and the carrier of each, from a local table of seven-digit prefix ranges and a
web search that stores what it learns. It imports numbers from any clipboard
text, sorts, de-duplicates and filters the results and exports CSV,
spreadsheet and word-processor files. tarvel-lookup and tarvel-prefixes do the
same without a window.]])
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARVEL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary shows: the window's platform plugins, its Chinese font, Qt's own translations,
# and libcurl, which the programs load only when they first ask the web.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei, qt6-translations-l10n, libcurl4")
set(CPACK_STRIP_FILES ON)
include(CPack)
