# Checks the layer order of the sources under SOURCE_DIR and fails naming every
# file that breaks it:
#   - a core layer includes a Qt header;
#   - a layer includes a header of a layer above it.
# The core order is foundation, xml, platform, runtime, model, comm; the Qt
# layers sit above the whole core in the order platform/qt, forms, builder,
# shell, app. A layer may include its own headers and those of the layers below.
#
# The build runs this before compiling anything, and ctest runs it on fixture
# trees, so a wrong include fails with this message rather than with a missing
# file deep in a compile.
#   cmake -DSOURCE_DIR=<tree> -P CheckLayering.cmake

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayering: SOURCE_DIR is not set")
endif()

set(core foundation xml platform runtime model comm)
set(order ${core} platform/qt forms builder shell app)

# The headers of every layer, by file name, so that a plain "EKX.h" can be
# traced to the layer that holds it.
foreach(layer ${order})
    file(GLOB hdrs ${SOURCE_DIR}/${layer}/*.h)
    foreach(h ${hdrs})
        get_filename_component(name ${h} NAME)
        if(NOT DEFINED owner_${name})
            set(owner_${name} ${layer})
        endif()
    endforeach()
endforeach()

# The layer of an include given with a folder part: relative to the including
# file first, then to the source root. Empty when it is in no layer folder.
function(layer_of_path dir include out)
    set(result "")
    foreach(base ${dir} ${SOURCE_DIR})
        get_filename_component(full "${base}/${include}" ABSOLUTE)
        if(EXISTS ${full})
            get_filename_component(folder ${full} DIRECTORY)
            file(RELATIVE_PATH rel ${SOURCE_DIR} ${folder})
            list(FIND order "${rel}" at)
            if(at GREATER_EQUAL 0)
                set(result ${rel})
            endif()
            break()
        endif()
    endforeach()
    if(NOT result)
        # A folder part that names a layer counts even when the file is missing:
        # "comm/EKX.h" from foundation is wrong whether or not it exists.
        string(REGEX MATCH "^(platform/qt|[a-z]+)/" prefix "${include}")
        string(REGEX REPLACE "/$" "" prefix "${prefix}")
        list(FIND order "${prefix}" at)
        if(at GREATER_EQUAL 0)
            set(result ${prefix})
        endif()
    endif()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(bad "")
set(index 0)
foreach(layer ${order})
    list(FIND core ${layer} is_core)
    file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
    foreach(f ${files})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${f})
        if(is_core GREATER_EQUAL 0)
            file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
            if(hits)
                list(APPEND bad "Qt included in a core layer: ${shown}")
            endif()
        endif()
        file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
            if(inc MATCHES "/")
                get_filename_component(dir ${f} DIRECTORY)
                layer_of_path(${dir} "${inc}" target)
            else()
                if(EXISTS ${SOURCE_DIR}/${layer}/${inc})
                    set(target ${layer})
                elseif(DEFINED owner_${inc})
                    set(target ${owner_${inc}})
                else()
                    set(target "")
                endif()
            endif()
            if(target)
                list(FIND order ${target} target_index)
                if(target_index GREATER index)
                    list(APPEND bad "layer order: ${shown} includes \"${inc}\" of ${target}, a layer above ${layer}")
                endif()
            endif()
        endforeach()
    endforeach()
    math(EXPR index "${index} + 1")
endforeach()

if(bad)
    list(JOIN bad "\n  " text)
    message(FATAL_ERROR "the layers are out of order:\n  ${text}")
endif()
message(STATUS "the layers keep their order, and the core is free of Qt")
