# The card service against a stand-in UDisks2 service on a private bus.
corvel_add_test(NAME tst_sdcardservice
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_sdcardservice.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cardfolder.h
    LIBS corvel_provisioning corvel_test_support
    WRAPPER dbus-run-session --)
list(APPEND provisioning_special_tests tst_sdcardservice)
