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

foreach(page tarvel tarvel-lookup tarvel-prefixes)
  install(FILES docs/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
foreach(tool tarvel-lookup tarvel-prefixes)
  install(FILES data/completion/${tool} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# cpack -G DEB from the build folder: tarvel_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME "tarvel")
set(CPACK_PACKAGE_VENDOR "Tarvel")
set(CPACK_PACKAGE_CONTACT "Tarvel <support@tarvel.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://tarvel.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "where Chinese mobile numbers are registered, looked up in bulk")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvel tells, for long lists of Chinese mobile numbers, the province, the city and the carrier of each, from a local table of seven-digit prefix ranges and a web search that stores what it learns. It imports numbers from any clipboard text, sorts, de-duplicates and filters the results and exports CSV, spreadsheet and word-processor files. tarvel-lookup and tarvel-prefixes do the same without a window.")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary shows: the window's platform plugins, its Chinese font, Qt's own translations,
# and libcurl, which the programs load only when they first ask the web.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei, qt6-translations-l10n, libcurl4")
set(CPACK_STRIP_FILES ON)
include(CPack)
