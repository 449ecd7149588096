# The first-boot monitor against real sshd Pis (needs root; skipped otherwise). Some cases put a
# hub on 127.0.0.1:8420, which every test that uses that port locks.
corvel_add_test(NAME tst_firstbootpis
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_firstbootpis.cpp
    LIBS corvel_provisioning hubsim_core corvel_test_support
    TIMEOUT 300
    LABELS "root;sshd")
set_tests_properties(tst_firstbootpis PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK loopback-hub-port-8420)
corvel_use_lab_session(tst_firstbootpis)
list(APPEND provisioning_special_tests tst_firstbootpis)
