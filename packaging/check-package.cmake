# Builds the Debian package into a scratch folder, unpacks it into a scratch root as dpkg would
# install it, and checks what a user gets: its dependencies, orbela-calc running from the root on
# the example file and writing a PDF report, orbela starting and quitting, a valid desktop entry
# and AppStream file, every icon size and the man page.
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
expect("${depends}" "libqt6svg6" "Depends")
expect("${depends}" "libxlsxwriter" "Depends")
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
run(${root}/usr/bin/orbela-calc dose --calibration
    ${root}/usr/share/orbela/examples/calibration-example.dat
    --samples ${root}/usr/share/orbela/examples/samples-example.csv)
expect("${out}" "\nA-17 day 2,100,500,0.2000,81.364,121.627,1.8934,1.6818,2.1155,\r?\n"
       "orbela-calc dose of the installed samples example")

# The PDF writer is a module the installed orbela-calc finds where the package put it.
run(${root}/usr/bin/orbela-calc report --calibration
    ${root}/usr/share/orbela/examples/calibration-example.dat --aberrations 100 --cells 500
    --pdf ${scratch}/report.pdf)
file(READ ${scratch}/report.pdf pdf_start LIMIT 5)
expect("${pdf_start}" "^%PDF-" "orbela-calc report --pdf from the installed package")

foreach(file bin/orbela share/man/man1/orbela-calc.1
             share/icons/hicolor/scalable/apps/${ID}.svg)
  if(NOT EXISTS ${root}/usr/${file})
    message(FATAL_ERROR "the package lacks /usr/${file}")
  endif()
endforeach()

# Every size a desktop asks for, each a PNG of that many pixels square (width and height are the
# two big-endian words at byte 16 of the file).
foreach(size 16 24 32 48 64 128 256)
  set(icon ${root}/usr/share/icons/hicolor/${size}x${size}/apps/${ID}.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "the package lacks the ${size}x${size} icon")
  endif()
  file(READ ${icon} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 16 dimensions)
  math(EXPR word "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" word "${word}")
  string(LENGTH "${word}" length)
  math(EXPR padding "8 - ${length}")
  string(REPEAT "0" ${padding} zeros)
  set(word "${zeros}${word}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${word}${word}")
    message(FATAL_ERROR "the ${size}x${size} icon is not a ${size}x${size} PNG: ${header}")
  endif()
endforeach()

# The program starts from the unpacked root, stays up, and ends with status 0 when asked to
# (a termination request closes its main window); a guard kills it if it does not end.
file(MAKE_DIRECTORY ${scratch}/runtime)
file(CHMOD ${scratch}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${scratch}/runtime HOME=${scratch}
          sh -c [=[
"$0" & pid=$!
sleep 3
if ! kill -0 $pid 2>/dev/null; then wait $pid; echo "ended by itself with status $?"; exit 1; fi
(sleep 10; kill -KILL $pid 2>/dev/null) & guard=$!
kill -TERM $pid
wait $pid; status=$?
kill $guard 2>/dev/null
exit $status
]=] ${root}/usr/bin/orbela
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orbela from the package root did not run and quit cleanly (${status}):\n"
                      "${out}\n${err}")
endif()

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
