# Runs the demo offscreen with its autopilot and checks that it walked the whole verification
# to the result: the screens in order, a picture of each with the index page, the host
# told the outcome exactly once, and nothing on a screen that looks unfinished. With
# LANGUAGE the host asks for that language; with "ar" every screen of the kit is laid out
# right to left.
# With REFERENCES, each reference picture there (<step>.png) is compared with the walk's
# picture of that step by COMPARE, with a tolerance for font hinting.
# With SPEED the kit's clock runs up to that many times real speed (10 when not given).
#   cmake -DDEMO=<nimbra-demo> -DOUTPUT=<folder> [-DARGS=--autopilot] [-DLANGUAGE=ar] [-DSPEED=1]
#         [-DREFERENCES=<folder> -DCOMPARE=<demo_picturecompare>] -P autopilot.cmake
file(REMOVE_RECURSE ${OUTPUT})
if(NOT SPEED)
    set(SPEED 10)
endif()
set(language_args "")
if(LANGUAGE)
    set(language_args --language ${LANGUAGE})
endif()
execute_process(
    COMMAND ${DEMO} ${ARGS} ${language_args} --speed ${SPEED} --timeout 240 --output ${OUTPUT}
    OUTPUT_VARIABLE summary ERROR_VARIABLE log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the demo ended with ${result}\n${summary}\n${log}")
endif()

string(JSON calls GET "${summary}" completionCalls)
if(NOT calls EQUAL 1)
    message(FATAL_ERROR "the host's completion ran ${calls} times\n${summary}")
endif()
string(JSON event GET "${summary}" completion event)
string(JSON reference GET "${summary}" completion reference)
string(JSON message GET "${summary}" completion message)
string(JSON hostReference GET "${summary}" reference)
if(NOT event STREQUAL "verification.accepted" OR NOT reference STREQUAL hostReference OR message STREQUAL "")
    message(FATAL_ERROR "unexpected outcome\n${summary}")
endif()

# The steps a user passes, in this order (others may come between). The camera may finish
# while its instruction sheet is still over it: a sheet, then the proof, stand for a capture.
set(expected consent requirements email code-email document-type country proof-options-document
    instructions-document preview-document capture-document-back data-check-document instructions-face sending-face
    upload-address preview-address questionnaire-about-you questionnaire-declaration questionnaire-public-functions
    questionnaire-relatives phone code-phone result)
string(JSON count LENGTH "${summary}" visited)
math(EXPR last "${count} - 1")
set(next 0)
list(LENGTH expected wanted)
foreach(index RANGE ${last})
    string(JSON step GET "${summary}" visited ${index})
    if(next LESS wanted)
        list(GET expected ${next} want)
        if(step STREQUAL want)
            math(EXPR next "${next} + 1")
        endif()
    endif()
endforeach()
if(next LESS wanted)
    list(GET expected ${next} want)
    message(FATAL_ERROR "the walk never reached \"${want}\" in order\n${summary}")
endif()

# The document's country shows on the type screen before the type is chosen, and the phone
# step shows the dialling code of the country.
foreach(problem "document-type: empty text: QLabel#selectedCountryLabel" "phone: empty text: QLabel#countryCode")
    string(FIND "${summary}" "${problem}" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "${problem}\n${summary}")
    endif()
endforeach()

# The walk pictures the same screens every time, in this order: every screen it passes, the
# camera at work on each side of the document and on the face included.
set(pictured host consent requirements email code-email document-type country proof-options-document
    instructions-document capture-document preview-document capture-document-back preview-document-2
    sending-document data-check-document instructions-face capture-face sending-face upload-address upload-source
    preview-address sending-address questionnaire-about-you questionnaire-declaration
    questionnaire-public-functions questionnaire-relatives phone code-phone sending-phone result host-after-verify)
set(steps "")
string(JSON count LENGTH "${summary}" steps)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON step GET "${summary}" steps ${index})
    list(APPEND steps ${step})
endforeach()
if(NOT steps STREQUAL pictured)
    string(REPLACE ";" " " got "${steps}")
    string(REPLACE ";" " " want "${pictured}")
    message(FATAL_ERROR "the walk pictured\n  ${got}\ninstead of\n  ${want}\n${summary}")
endif()

# A picture of every screen, each listed on the index page in order.
file(READ ${OUTPUT}/index.html page)
string(JSON pictures LENGTH "${summary}" screens)
if(pictures LESS wanted)
    message(FATAL_ERROR "only ${pictures} pictures\n${summary}")
endif()
math(EXPR last "${pictures} - 1")
set(previous -1)
foreach(index RANGE ${last})
    string(JSON picture GET "${summary}" screens ${index})
    if(NOT EXISTS ${picture})
        message(FATAL_ERROR "missing picture ${picture}")
    endif()
    get_filename_component(name ${picture} NAME)
    string(FIND "${page}" "src=\"${name}\"" position)
    if(position LESS_EQUAL previous)
        message(FATAL_ERROR "${name} is not on the index page after the pictures before it")
    endif()
    set(previous ${position})
endforeach()

# Every screen looks finished: no clipped, empty, cut-off or covered part, no missing picture.
string(JSON problems LENGTH "${summary}" lookProblems)
if(problems GREATER 0)
    message(FATAL_ERROR "the look check found ${problems} unfinished parts\n${summary}")
endif()

# In Arabic no text of the kit is left in English: the translation has every fixed text.
if(LANGUAGE STREQUAL "ar")
    string(JSON english LENGTH "${summary}" englishTexts)
    if(english GREATER 0)
        message(FATAL_ERROR "texts left in English in an Arabic walk\n${summary}")
    endif()
endif()

# The direction follows the language the host asked for, on every screen of the kit.
string(JSON directed LENGTH "${summary}" rightToLeft)
if(LANGUAGE STREQUAL "ar")
    foreach(step consent requirements document-type phone code-phone result)
        set(found FALSE)
        math(EXPR last "${directed} - 1")
        if(directed GREATER 0)
            foreach(index RANGE ${last})
                string(JSON name GET "${summary}" rightToLeft ${index})
                if(name STREQUAL step)
                    set(found TRUE)
                endif()
            endforeach()
        endif()
        if(NOT found)
            message(FATAL_ERROR "\"${step}\" was not laid out right to left\n${summary}")
        endif()
    endforeach()
elseif(directed GREATER 0)
    message(FATAL_ERROR "screens laid out right to left in a left-to-right language\n${summary}")
endif()

# The screens look as their reference pictures do.
if(REFERENCES)
    file(GLOB references ${REFERENCES}/*.png)
    if(NOT references)
        message(FATAL_ERROR "no reference pictures in ${REFERENCES}")
    endif()
    string(JSON pictures LENGTH "${summary}" screens)
    math(EXPR last "${pictures} - 1")
    set(mismatches "")
    foreach(reference ${references})
        get_filename_component(step ${reference} NAME_WE)
        set(picture "")
        foreach(index RANGE ${last})
            string(JSON candidate GET "${summary}" screens ${index})
            get_filename_component(name ${candidate} NAME)
            if(name MATCHES "^[0-9]+-${step}\\.png$")
                set(picture ${candidate})
            endif()
        endforeach()
        if(NOT picture)
            string(APPEND mismatches "no picture of \"${step}\"\n")
            continue()
        endif()
        execute_process(COMMAND ${COMPARE} ${reference} ${picture} ERROR_VARIABLE difference RESULT_VARIABLE differs)
        if(NOT differs EQUAL 0)
            string(APPEND mismatches "${difference}")
        endif()
    endforeach()
    if(mismatches)
        message(FATAL_ERROR "screens differ from their reference pictures (new pictures in ${OUTPUT}):\n${mismatches}")
    endif()
endif()
