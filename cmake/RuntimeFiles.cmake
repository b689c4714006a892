# What a program reads at run time, laid out in a build folder as in the installation, so that
# every program finds it beside itself and nowhere else (docs/build-and-test.md, "Install"):
#
#   installed                        build folder (links made at configure time)
#   bin/vantor                       vantor
#   lib/vantor/libvantor_zip.so      libvantor_zip.so beside vantor, and a link beside the
#                                    test and benchmark programs
#   share/vantor/<folder>            <folder> beside each program, a link to resources/<folder>
#
# The program looks for its workbook module beside itself or in ../lib/vantor, and for its
# shipped files beside itself or in ../share/vantor: no build folder is compiled into it.
set(VANTOR_SHIPPED_FOLDERS help sample templates xlsdef)

# Links to the workbook module and the shipped folders beside the programs of `folder`.
function(vantor_runtime_files folder)
  foreach(sub IN LISTS VANTOR_SHIPPED_FOLDERS)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/${sub} ${folder}/${sub} SYMBOLIC)
  endforeach()
  if(NOT folder STREQUAL PROJECT_BINARY_DIR)
    # Points at the module the build makes beside vantor (dangling until it is built).
    file(CREATE_LINK ${PROJECT_BINARY_DIR}/libvantor_zip.so ${folder}/libvantor_zip.so SYMBOLIC)
  endif()
endfunction()
