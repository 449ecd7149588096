# The claim and done pages against the hub simulator and a real hub store, whose tokens go to a
# private keyring (with-keyring.sh gives each test its own D-Bus session and GNOME Keyring).
foreach(name tst_claimhub tst_wizarddone)
    corvel_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
        LIBS corvel_wizard hubsim_core corvel_test_support
        WRAPPER ${CMAKE_SOURCE_DIR}/tests/connection/with-keyring.sh TIMEOUT 120 LABELS keyring)
endforeach()
