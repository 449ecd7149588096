# The announcement browser against real Avahi daemons in a two-namespace LAN (needs root;
# skipped otherwise).
corvel_add_test(NAME tst_avahilan
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_avahilan.cpp
    LIBS corvel_connection hubsim_core corvel_test_support
    WRAPPER bash ${CMAKE_CURRENT_SOURCE_DIR}/avahi-lan.sh
    TIMEOUT 180
    LABELS root)
set_tests_properties(tst_avahilan PROPERTIES SKIP_RETURN_CODE 77)
list(APPEND connection_special_tests tst_avahilan)
