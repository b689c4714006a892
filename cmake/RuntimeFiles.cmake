# What a program reads at run time, laid out in a build folder as in the installation, so that
# every program finds it beside itself and nowhere else (docs/build-and-test.md, "Install"):
#
#   installed                        build folder (made at configure time)
#   bin/vantor                       vantor
#   lib/vantor/libvantor_zip.so      libvantor_zip.so beside vantor, and a link beside the
#                                    test and benchmark programs
#   share/vantor/<folder>            <folder> beside each program, a link to resources/<folder>
#   share/vantor/help                help beside vantor: a folder with a link to each page of
#                                    resources/help and the folder pictures, which the picture
#                                    program of the tests fills (docs/help.md); a link to it
#                                    beside the test and benchmark programs
#
# The program looks for its workbook module beside itself or in ../lib/vantor, and for its
# shipped files beside itself or in ../share/vantor: no build folder is compiled into it.
set(VANTOR_SHIPPED_FOLDERS help sample templates xlsdef)
# The pictures of the windows, made from the program by the build's picture program.
set(VANTOR_HELP_PICTURES ${PROJECT_BINARY_DIR}/help/pictures)

# The help folder of the build: the pages of the source tree, each by a link, beside the
# pictures made in the build folder. A page no longer in the source tree loses its link.
function(vantor_help_folder)
  set(help ${PROJECT_BINARY_DIR}/help)
  # Before, the whole folder was a link to resources/help: nothing may be made through it.
  if(IS_SYMLINK ${help})
    file(REMOVE ${help})
  endif()
  file(MAKE_DIRECTORY ${help} ${VANTOR_HELP_PICTURES})
  file(GLOB pages CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/resources/help ${PROJECT_SOURCE_DIR}/resources/help/*)
  file(GLOB linked RELATIVE ${help} ${help}/*)
  foreach(page IN LISTS linked)
    if(IS_SYMLINK ${help}/${page} AND NOT page IN_LIST pages)
      file(REMOVE ${help}/${page})
    endif()
  endforeach()
  foreach(page IN LISTS pages)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/help/${page} ${help}/${page} SYMBOLIC)
  endforeach()
endfunction()

# Links to the workbook module and the shipped folders beside the programs of `folder`.
function(vantor_runtime_files folder)
  foreach(sub IN LISTS VANTOR_SHIPPED_FOLDERS)
    if(sub STREQUAL "help")
      if(folder STREQUAL PROJECT_BINARY_DIR)
        vantor_help_folder()
      else()
        file(CREATE_LINK ${PROJECT_BINARY_DIR}/help ${folder}/help SYMBOLIC)
      endif()
    else()
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/${sub} ${folder}/${sub} SYMBOLIC)
    endif()
  endforeach()
  if(NOT folder STREQUAL PROJECT_BINARY_DIR)
    # Points at the module the build makes beside vantor (dangling until it is built).
    file(CREATE_LINK ${PROJECT_BINARY_DIR}/libvantor_zip.so ${folder}/libvantor_zip.so SYMBOLIC)
  endif()
endfunction()
