# The answers come from the loopback test server.
target_link_libraries(${WEK_BENCH_TARGET} PRIVATE wek_testsupport)
