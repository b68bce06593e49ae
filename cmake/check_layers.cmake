# The layers of the tree, checked on every build: each folder may include only the folders and
# outside libraries listed for it. Every header is included by its path from the repository root,
# so the compiler's include paths alone cannot tell a layer from another. Every C++ file is read,
# whatever its ending (cmake/layer_sources.cmake), and every include is checked, whatever the
# ending of the file it names.
#
#   cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
#
# A rule: folder | project folders it may include | outside libraries it may include (named
# below). A folder or an allowed entry is a prefix of paths from the root: "game/app/" a folder,
# "engine/core/log.h" one file, "game/screens/hello_world." a file's header and source alike.
# The longest matching prefix decides; a C++ file under no rule is an error too. Headers of the
# C++ and POSIX libraries may be included everywhere.
cmake_minimum_required(VERSION 3.25)

set(rules
    "engine/core/|engine/core/|"
    "engine/particles/|engine/core/ engine/particles/|pugixml"
    "engine/headless/|engine/core/ engine/headless/|"
    "engine/sdl/|engine/core/ engine/particles/ engine/sdl/|SDL png mpg123"
    "game/tables/|game/tables/ engine/core/log.h|"
    "game/|engine/core/ game/|"
    # The screens (loading screen, main menu, level select, the levels, the puzzle) meet only in
    # the scene-factory hub: navigation.cpp alone includes them, and the first scene and every
    # scene switch go through its functions (game/panels/navigation.h). Each screen's files include
    # the engine core, game/app, the tables, the hub's header, the panels where the screen hosts
    # them (the levels, the puzzle), and the screen's own files. The panels build on the host
    # interface, not on a screen.
    "game/app/|engine/core/ game/app/ game/tables/ game/panels/navigation.h|"
    "game/panels/navigation.cpp|engine/core/ game/|"
    "game/panels/|engine/core/ game/app/ game/panels/ game/tables/|"
    "game/level/|engine/core/ game/app/ game/panels/ game/tables/ game/level/|"
    "game/puzzle/|engine/core/ game/app/ game/panels/ game/tables/ game/puzzle/|"
    "game/screens/|engine/core/ game/app/ game/tables/ game/panels/navigation.h|"
    "game/screens/loading_screen.|engine/core/ game/app/ game/tables/ game/panels/navigation.h game/screens/loading_screen.h|"
    "game/screens/hello_world.|engine/core/ game/app/ game/tables/ game/panels/navigation.h game/screens/hello_world.h|"
    "game/screens/level_screen.|engine/core/ game/app/ game/tables/ game/panels/navigation.h game/screens/level_screen.h|"
    "hosts/common/|engine/core/ game/ hosts/common/|"
    "hosts/desktop/|engine/ game/ hosts/common/ hosts/desktop/|SDL"
    "hosts/headless/|engine/ game/ hosts/common/ hosts/headless/|"
    "tools/asset_pack/|game/tables/ tools/asset_pack/|SDL"
    "tests/|*|*"
    "bench/|*|*")

# Outside libraries by the first part of their header names.
set(library_SDL "^SDL[^/]*\\.h$|^SDL2/")
set(library_png "^png\\.h$|^pngconf\\.h$")
set(library_mpg123 "^mpg123\\.h$")
set(library_pugixml "^pugixml\\.hpp$|^pugiconfig\\.hpp$")
set(library_gtest "^gtest/|^gmock/")
set(library_benchmark "^benchmark/")
set(libraries SDL png mpg123 pugixml gtest benchmark)
set(project_folders "^(engine|game|hosts|tools|tests|bench)/")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/layer_sources.cmake)
ho_layer_patterns(patterns ${SOURCE_DIR})
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${patterns})
list(SORT files)

set(faults 0)
foreach(file IN LISTS files)
    # The rule of the longest folder that holds the file.
    set(rule "")
    set(best 0)
    foreach(candidate IN LISTS rules)
        string(REPLACE "|" ";" parts "${candidate}")
        list(GET parts 0 folder)
        string(LENGTH "${folder}" length)
        string(FIND "${file}" "${folder}" at)
        if(at EQUAL 0 AND length GREATER best)
            set(rule "${candidate}")
            set(best ${length})
        endif()
    endforeach()
    if(rule STREQUAL "")
        message(NOTICE "${file}: no layer rule covers its folder (cmake/check_layers.cmake)")
        math(EXPR faults "${faults} + 1")
        continue()
    endif()
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    list(GET parts 2 allowed_libraries)
    # A rule for a file's header and source ("game/screens/hello_world.") is shown as such.
    if(folder MATCHES "\\.$")
        string(APPEND folder "*")
    endif()
    separate_arguments(allowed)
    separate_arguments(allowed_libraries)

    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
            message(NOTICE "${file}: an include that names no header: ${line}")
            math(EXPR faults "${faults} + 1")
            continue()
        endif()
        set(quote "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        if(quote STREQUAL "<")
            set(shown "<${header}>")
        else()
            set(shown "\"${header}\"")
        endif()
        set(fault "")
        if(header MATCHES "\\.\\.")
            set(fault "climbs out of its folder: name the header by its path from the root")
        elseif(quote STREQUAL "\"" OR header MATCHES "${project_folders}")
            if(NOT allowed STREQUAL "*")
                list(JOIN allowed ", " listed)
                set(fault "crosses a layer: ${folder} may include only ${listed}")
                foreach(prefix IN LISTS allowed)
                    string(FIND "${header}" "${prefix}" at)
                    if(at EQUAL 0)
                        set(fault "")
                    endif()
                endforeach()
            endif()
        elseif(NOT allowed_libraries STREQUAL "*")
            foreach(library IN LISTS libraries)
                if(header MATCHES "${library_${library}}" AND NOT library IN_LIST allowed_libraries)
                    set(fault "uses ${library}, which ${folder} may not")
                endif()
            endforeach()
        endif()
        if(NOT fault STREQUAL "")
            message(NOTICE "${file}: includes ${shown}; ${fault}")
            math(EXPR faults "${faults} + 1")
        endif()
    endforeach()
endforeach()

if(faults GREATER 0)
    message(FATAL_ERROR "layer check: ${faults} fault(s) against the layers; the rules are in "
                        "cmake/check_layers.cmake")
endif()
