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

# A newcomer's road over real Avahi daemons: the hub simulator, started with --listen and
# --announce in one namespace, is found by the target picker in the other and claimed with the
# code it printed, its token in a private keyring (needs root; skipped otherwise).
corvel_add_test(NAME tst_avahiclaim
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_avahiclaim.cpp
    LIBS corvel_wizard corvel_test_support
    WRAPPER bash ${CMAKE_CURRENT_SOURCE_DIR}/avahi-lan.sh bash ${CMAKE_CURRENT_SOURCE_DIR}/with-keyring.sh
    TIMEOUT 180
    LABELS root keyring)
set_tests_properties(tst_avahiclaim PROPERTIES SKIP_RETURN_CODE 77)
target_compile_definitions(tst_avahiclaim PRIVATE HUBSIM_EXECUTABLE="$<TARGET_FILE:hubsim>")
add_dependencies(tst_avahiclaim hubsim)
list(APPEND connection_special_tests tst_avahiclaim)
