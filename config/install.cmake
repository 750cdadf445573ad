# Installing on Linux: the program, its desktop entry named after the
# application identifier and its icons in the hicolor theme under that name.
# Nothing else is installed.
include(GNUInstallDirs)

install(TARGETS vornel-quisk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(icon 32x32.png:32 128x128.png:128 128x128@2x.png:256)
  string(REPLACE ":" ";" icon ${icon})
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/config/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${VQ_APP_IDENTIFIER}.png)
endforeach()

set(vq_desktop_entry ${CMAKE_BINARY_DIR}/install/${VQ_APP_IDENTIFIER}.desktop)
configure_file(${CMAKE_SOURCE_DIR}/config/finish_desktop_entry.cmake.in
               ${CMAKE_BINARY_DIR}/install/finish_desktop_entry.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/install/finish_desktop_entry.cmake)
install(FILES ${vq_desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
