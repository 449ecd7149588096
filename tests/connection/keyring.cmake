# Tests of the claimed-hub store and its tokens. They run against a real Secret Service:
# with-keyring.sh gives each one a private D-Bus session with its own unlocked GNOME Keyring.
# tst_nokeyring runs with no session bus at all, where every keyring operation must fail loudly.
set(_keyring_wrapper ${CMAKE_CURRENT_SOURCE_DIR}/with-keyring.sh)
foreach(name tst_tokenstore tst_hubstore tst_hubfollow)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
        continue()
    endif()
    corvel_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
        LIBS corvel_connection hubsim_core corvel_test_support
        WRAPPER ${_keyring_wrapper} TIMEOUT 120 LABELS keyring)
    list(APPEND connection_special_tests ${name})
endforeach()
corvel_add_test(NAME tst_nokeyring SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_nokeyring.cpp
    LIBS corvel_connection hubsim_core corvel_test_support TIMEOUT 60 LABELS keyring
    ENV "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/corvel-no-bus;DISPLAY=;XDG_CURRENT_DESKTOP=;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/nokeyring/config;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/nokeyring/data")
list(APPEND connection_special_tests tst_nokeyring)
