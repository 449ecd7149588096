# The claim page against the hub simulator and a real hub store, whose tokens go to a private
# keyring (with-keyring.sh gives the test its own D-Bus session and GNOME Keyring).
corvel_add_test(NAME tst_claimhub SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_claimhub.cpp
    LIBS corvel_wizard hubsim_core corvel_test_support
    WRAPPER ${CMAKE_SOURCE_DIR}/tests/connection/with-keyring.sh TIMEOUT 120 LABELS keyring)
