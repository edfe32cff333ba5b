# quillfern_layer(<name> SOURCES ... [DEPS ...])
#
# Declares the library of one layer. Its headers are reachable as "<name>/file.h" only by the
# layer itself and by the targets that link it: each layer gets an include root of its own that
# holds a single link, <root>/<name> -> app/<name>.
function(quillfern_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${QUILLFERN_SOURCE_DIR}/app/${name} ${root}/${name} SYMBOLIC)
    add_library(quillfern_${name} STATIC ${ARG_SOURCES})
    target_include_directories(quillfern_${name} PUBLIC ${root})
    target_link_libraries(quillfern_${name} PUBLIC ${ARG_DEPS})
    target_compile_definitions(quillfern_${name} PRIVATE G_LOG_DOMAIN="Quillfern")
endfunction()
