# The kit's fixed texts (translation context "Nimbra") in Qt's translation sources,
# NimbraPro/translations/*.ts, made from the kit's code by lupdate.
#   cmake -DLUPDATE=<lupdate> -DNIMBRA_SOURCE_DIR=<repository> -DWORK=<scratch folder> -P Translations.cmake
#       brings the .ts files up to date with the code (new texts come in untranslated);
#   the same with -DCHECK=ON updates copies in the scratch folder instead and fails when a copy
#       differs from its file (a text of the code the file lacks, or one it keeps that the code
#       no longer has), or when a translation leaves a text untranslated.
set(kit ${NIMBRA_SOURCE_DIR}/NimbraPro)
file(GLOB ts_files ${kit}/translations/*.ts)
if(NOT ts_files)
    message(FATAL_ERROR "no translation sources in ${kit}/translations")
endif()
file(GLOB_RECURSE sources ${kit}/*.cpp ${kit}/*.h)
list(SORT sources)

set(work ${WORK})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(targets ${ts_files})
if(CHECK)
    file(COPY ${ts_files} DESTINATION ${work})
    file(GLOB targets ${work}/*.ts)
endif()
list(JOIN sources "\n" listed)
file(WRITE ${work}/nimbra-sources.lst "${listed}\n")
execute_process(
    COMMAND ${LUPDATE} -silent -locations none -no-obsolete @${work}/nimbra-sources.lst -ts ${targets}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed:\n${errors}")
endif()
if(NOT CHECK)
    return()
endif()

set(problems "")
foreach(copy IN LISTS targets)
    get_filename_component(name ${copy} NAME)
    file(READ ${kit}/translations/${name} wanted)
    file(READ ${copy} found)
    if(NOT wanted STREQUAL found)
        string(REGEX MATCHALL "<source>[^<]*</source>" now "${found}")
        string(REGEX MATCHALL "<source>[^<]*</source>" before "${wanted}")
        set(missing ${now})
        list(REMOVE_ITEM missing ${before})
        set(gone ${before})
        list(REMOVE_ITEM gone ${now})
        list(JOIN missing "\n    " missing)
        list(JOIN gone "\n    " gone)
        string(APPEND problems "${name} is not up to date with the code.\n  New texts:\n    ${missing}\n"
            "  Texts gone:\n    ${gone}\n")
    endif()
    # A translation (a file with a language) translates every text.
    if(found MATCHES "<TS [^>]* language=" AND found MATCHES "type=\"unfinished\"")
        string(REGEX MATCHALL "<source>[^<]*</source>(\n[^\n]*<comment>[^<]*</comment>)?\n[^\n]*<translation type=\"unfinished\""
            untranslated "${found}")
        list(TRANSFORM untranslated REPLACE "^<source>([^<]*)</source>.*" "\\1")
        list(JOIN untranslated "\n    " untranslated)
        string(APPEND problems "${name} leaves texts untranslated:\n    ${untranslated}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}Bring them up to date with: cmake --build build --target nimbra_update_translations")
endif()
