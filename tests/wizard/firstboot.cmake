# The first-boot page's model with a stand-in UDisks2 service on a private bus, a scripted ssh
# and the hub simulator on 127.0.0.1.
corvel_add_test(NAME tst_sdfirstbootpage
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/firstboot/tst_sdfirstbootpage.cpp
    LIBS corvel_wizard hubsim_core corvel_test_support
    WRAPPER dbus-run-session --)
target_include_directories(tst_sdfirstbootpage PRIVATE ${CMAKE_SOURCE_DIR}/tests/provisioning)

# The first-boot page in the real wizard view under a real X server, once per appearance; PNGs of
# every stage for a person to look at.
corvel_add_view_test(NAME tst_sdfirstbootview
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/firstboot/tst_sdfirstbootview.cpp
    LIBS corvel_wizard corvel_wizardplugin corvel_design corvel_designplugin hubsim_core corvel_test_support
         Qt6::Quick Qt6::QuickControls2
    WRAPPER dbus-run-session --
    SCREEN 1200x1400)
target_include_directories(tst_sdfirstbootview PRIVATE ${CMAKE_SOURCE_DIR}/tests/provisioning)

# The card road end to end against a fake Pi (real sshd and sudo; needs root, skipped otherwise):
# the SD card page, the first-boot page and the claim page, the stand-in installer starting the
# hub simulator at the Pi's address on 8420, the card's host name in a hosts file of the test's
# own mount namespace, the store's tokens in a private keyring.
corvel_add_test(NAME tst_sdfirstbootlab
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/firstboot/tst_sdfirstbootlab.cpp
    LIBS corvel_wizard hubsim_core corvel_test_support
    WRAPPER ${CMAKE_SOURCE_DIR}/tests/connection/with-keyring.sh ${CMAKE_SOURCE_DIR}/tests/provisioning/private-mounts.sh
    TIMEOUT 300
    LABELS "root;sshd;keyring")
target_include_directories(tst_sdfirstbootlab PRIVATE ${CMAKE_SOURCE_DIR}/tests/provisioning ${CMAKE_CURRENT_SOURCE_DIR})
corvel_use_lab_session(tst_sdfirstbootlab)
add_dependencies(tst_sdfirstbootlab hubsim)
target_compile_definitions(tst_sdfirstbootlab PRIVATE HUBSIM_EXECUTABLE="$<TARGET_FILE:hubsim>")
set_tests_properties(tst_sdfirstbootlab PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK loopback-hub-port-8420)
