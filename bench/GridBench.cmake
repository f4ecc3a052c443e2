# The grid and its data pack live in the forms layer, on Qt Widgets.
target_link_libraries(${WEK_BENCH_TARGET} PRIVATE wek_forms)
