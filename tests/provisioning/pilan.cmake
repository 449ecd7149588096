# Pi discovery in a bridged LAN of network namespaces with real Avahi daemons (needs root;
# skipped otherwise).
corvel_add_test(NAME tst_pilan
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_pilan.cpp
    LIBS corvel_provisioning hubsim_core corvel_test_support
    WRAPPER env CORVEL_LAN_MACHINES=4
        "CORVEL_LAN_NAMES=Kitchen-Pi machine-2 raspberrypi machine-4"
        "CORVEL_LAN_MACS=- dc:a6:32:00:00:12 dc:a6:32:00:00:13 -"
        "CORVEL_LAN_HOSTS=10.78.0.12 pi.local,10.78.0.13 raspberrypi.local"
        bash ${CMAKE_CURRENT_SOURCE_DIR}/pi-lan.sh
    TIMEOUT 180
    LABELS root)
set_tests_properties(tst_pilan PROPERTIES SKIP_RETURN_CODE 77)
list(APPEND provisioning_special_tests tst_pilan)
