# Card tests that need root: a read-only card mounted in a private mount namespace
# (private-mounts.sh), and a Pi's root filesystem built with bwrap.
corvel_add_test(NAME tst_sdprovisioner
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_sdprovisioner.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cardfolder.h
    LIBS corvel_provisioning corvel_test_support
    WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/private-mounts.sh
    LABELS root)
corvel_add_test(NAME tst_firstboot
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_firstboot.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cardfolder.h
    LIBS corvel_provisioning corvel_test_support
    LABELS root)
list(APPEND provisioning_special_tests tst_sdprovisioner tst_firstboot)
