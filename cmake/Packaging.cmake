# What `cmake --install` puts beside the program (its manual page, desktop entry and icon) and
# how `cpack` wraps the lot into a Debian package. The program's own rule is in src/app.

# The manual page carries the version in its footer and is installed compressed, as Debian does.
set(KESTRANE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
configure_file(${PROJECT_SOURCE_DIR}/docs/kestrane.1 ${KESTRANE_MAN_DIR}/source/kestrane.1 @ONLY)
add_custom_command(
  OUTPUT ${KESTRANE_MAN_DIR}/kestrane.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRANE_MAN_DIR}/source/kestrane.1 ${KESTRANE_MAN_DIR}/kestrane.1
  # -n leaves the time stamp out, so the same page always compresses to the same bytes.
  COMMAND gzip -9nf ${KESTRANE_MAN_DIR}/kestrane.1
  DEPENDS ${KESTRANE_MAN_DIR}/source/kestrane.1
  COMMENT "Compressing the manual page"
  VERBATIM)

# The icon is one of the show's own textures, drawn by the program that was just built.
set(KESTRANE_ICON_DIR ${PROJECT_BINARY_DIR}/icon)
add_custom_command(
  OUTPUT ${KESTRANE_ICON_DIR}/kestrane.png
  COMMAND $<TARGET_FILE:kestrane> --textures ${KESTRANE_ICON_DIR}/textures
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRANE_ICON_DIR}/textures/spikeBallTexture.png
          ${KESTRANE_ICON_DIR}/kestrane.png
  DEPENDS kestrane
  COMMENT "Drawing the icon"
  VERBATIM)

add_custom_target(kestrane_install_files ALL
  DEPENDS ${KESTRANE_MAN_DIR}/kestrane.1.gz ${KESTRANE_ICON_DIR}/kestrane.png)

install(FILES ${KESTRANE_MAN_DIR}/kestrane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kestrane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The texture is 512 x 512 pixels, and a hicolor icon sits in the folder of its size.
install(FILES ${KESTRANE_ICON_DIR}/kestrane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VENDOR "kestrane developers")
set(CPACK_PACKAGE_CONTACT "kestrane developers <kestrane@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show")
# CPack puts the summary on the first line of the package's description and indents these.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kestrane builds all of its content at start-up (procedural textures, meshes,
a synthesised soundtrack), then plays three timed 3D scenes with title and
credit overlays, in step with its own music. It draws with its own software
graphics device, so it needs no GPU, and it can render itself offline into
PNG frames, a WAV file or (with ffmpeg) a video.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the program links (dpkg-shlibdeps); the fonts are opened by name
# at run time, so no linker can see them; ffmpeg is only for video captures.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
