# The printout lives in the forms layer, on Qt Widgets and Qt Print Support.
target_link_libraries(${WEK_BENCH_TARGET} PRIVATE wek_forms)
