# Builds the Debian package into a scratch folder, unpacks it into a scratch root as dpkg would
# install it, and checks what a user gets: its dependencies, orbela-calc running from the root on
# the example file, a valid desktop entry and AppStream file, the icons and the man page.
# Run by ctest with -DCPACK= -DBINARY_DIR= -DVERSION= -DID=.
set(scratch ${BINARY_DIR}/package-check)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: \"${pattern}\" not found in:\n${text}")
  endif()
endfunction()

run(${CPACK} -G DEB -B ${scratch}/out --config ${BINARY_DIR}/CPackConfig.cmake)
file(GLOB packages ${scratch}/out/orbela_${VERSION}_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one orbela_${VERSION}_*.deb, found: ${packages}")
endif()

run(dpkg-deb -f ${packages} Depends)
set(depends "${out}")
expect("${depends}" "libqt6widgets6" "Depends")
expect("${depends}" "libqt6charts6" "Depends")
expect("${depends}" "fonts-liberation2" "Depends")
if(depends MATCHES "-dev|cmake|g\\+\\+|gtest|benchmark|cli11|nlohmann")
  message(FATAL_ERROR "the package depends on the build: ${depends}")
endif()

set(root ${scratch}/root)
run(dpkg -x ${packages} ${root})

run(${root}/usr/bin/orbela-calc --version)
expect("${out}" "^orbela-calc ${VERSION}\n$" "orbela-calc --version")
run(${root}/usr/bin/orbela-calc fit ${root}/usr/share/orbela/examples/calibration-example.dat)
expect("${out}" "c = 0.00287153239575\nb = 0.02298132394675\na = 0.04285079376594\n"
       "orbela-calc fit of the installed example")

foreach(file bin/orbela share/man/man1/orbela-calc.1
             share/icons/hicolor/48x48/apps/${ID}.png
             share/icons/hicolor/256x256/apps/${ID}.png
             share/icons/hicolor/scalable/apps/${ID}.svg)
  if(NOT EXISTS ${root}/usr/${file})
    message(FATAL_ERROR "the package lacks /usr/${file}")
  endif()
endforeach()

run(desktop-file-validate ${root}/usr/share/applications/${ID}.desktop)
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}${err}")
endif()
run(appstreamcli validate --no-net ${root}/usr/share/metainfo/${ID}.metainfo.xml)

set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C)
run(man --warnings -l ${root}/usr/share/man/man1/orbela-calc.1)
expect("${out}" "NAME\n +orbela-calc +- ORBELA.s biological-dosimetry" "the man page")
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the man page has warnings:\n${err}")
endif()
file(REMOVE_RECURSE ${scratch})
