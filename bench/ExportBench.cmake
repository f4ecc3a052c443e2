# The export lives in the Qt-free form logic; the yardstick scans the Qt table model.
target_link_libraries(${WEK_BENCH_TARGET} PRIVATE wek_forms_logic wek_platform_qt)
