# The first-boot page's model with a stand-in UDisks2 service on a private bus, a scripted ssh
# and the hub simulator on 127.0.0.1.
corvel_add_test(NAME tst_sdfirstbootpage
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/firstboot/tst_sdfirstbootpage.cpp
    LIBS corvel_wizard hubsim_core corvel_test_support
    WRAPPER dbus-run-session --)
target_include_directories(tst_sdfirstbootpage PRIVATE ${CMAKE_SOURCE_DIR}/tests/provisioning)
