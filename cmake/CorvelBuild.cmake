# How Corvel is compiled and linked, applied to every target of the tree by
# corvel_apply_build_rules() at the end of the top CMakeLists.txt. A new library, tool or test
# folder gets all of it without a line of its own:
#
# - Precompiled headers. Two headers, each compiled once per build: cmake/precompiled_library.h
#   for the libraries, tools and benchmarks (the app's own flags), cmake/precompiled_tests.h for
#   everything under tests/. Every target reuses its group's compiled form. GCC takes a
#   precompiled header only when the macros it saw are defined the same way, so the headers hold
#   only headers from outside the project that look at no per-target macro (none of Qt Test's,
#   which look at QT_GUI_LIB and QT_TESTCASE_BUILDDIR). When a target's flags do not fit, GCC says
#   so ("not used because …", -Winvalid-pch) and compiles the slow way: watch for that warning
#   after adding flags or definitions to a target. A target opts out with
#   set_target_properties(<target> PROPERTIES CORVEL_NO_PCH ON).
# - Test code (everything under tests/) is compiled without optimisation and with line tables
#   only (CORVEL_TEST_CXX_FLAGS): it is most of the code the build compiles, and it is checked,
#   not shipped. The libraries the tests link keep the build type's flags, so tests exercise the
#   code the app runs.
# - Shipped code (everything outside tests/) puts each function and each variable in a section of
#   its own, and executables link with --gc-sections: what nothing references is left out, and
#   less of the executable's code lies between the code start-up runs. (The kernel maps the pages
#   around every page the process touches, so sparse code makes most of the binary resident.)
# - lld links, when the machine has it (scripts/install-deps.sh installs it): linking some
#   hundred test programs is several times faster than with ld.bfd.
# - Debug information stays beside each object (-gsplit-dwarf: a .dwo file per object), so that
#   executables carry only a small index to it instead of a copy of every library's: each test
#   program would otherwise hold the debug information of every library it links, and some
#   hundred of them filled tens of gigabytes and most of the link time. gdb reads the .dwo files
#   from the build folder; an executable copied out of it has line tables and symbols but no
#   variables or types. What stays in executables (line tables, the index into the .dwo files) is
#   compressed. GCC also writes name tables for a debugger's index beside split debug
#   information; lld drops them from executables (cmake/drop-gnu-pubnames.ld), as gdb reads them
#   only to build a .gdb_index. (A prebuilt .gdb_index would spare gdb a second when it loads a
#   program, but it made every test program three times larger.)
#   -DCORVEL_SPLIT_DEBUG=OFF goes back to debug information inside every object and executable.

include_guard(GLOBAL)
include(CheckLinkerFlag)

set(CORVEL_TEST_CXX_FLAGS "-O0 -g1" CACHE STRING
    "Compile flags of test code in optimised builds (RelWithDebInfo, Release); Debug keeps its own")
option(CORVEL_USE_LLD "Link with lld when the compiler can" ON)
option(CORVEL_SPLIT_DEBUG "Keep debug information in .dwo files beside the objects" ON)

if(CORVEL_USE_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    check_linker_flag(CXX "-fuse-ld=lld" CORVEL_HAS_LLD)
    if(CORVEL_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# -gsplit-dwarf only splits what a -g flag asks for (GCC 11 and later): builds without debug
# information are unchanged.
if(CORVEL_SPLIT_DEBUG AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-gsplit-dwarf)
    add_link_options(-Wl,--compress-debug-sections=zlib)
    if(CORVEL_HAS_LLD)
        add_link_options("LINKER:-T,${CMAKE_CURRENT_LIST_DIR}/drop-gnu-pubnames.ld")
    endif()
endif()

# Test code's flags, after the build type's (the later -O and -g win).
separate_arguments(corvel_test_flags NATIVE_COMMAND "${CORVEL_TEST_CXX_FLAGS}")
set(CORVEL_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:${corvel_test_flags}>")
set(CORVEL_SECTION_COMPILE_OPTIONS -ffunction-sections -fdata-sections)

# A target that only compiles one precompiled header. It links Qt Core alone, so that the macros
# defined while compiling the header (QT_CORE_LIB, QT_NO_DEBUG) are defined the same way in every
# target that reuses it; the other modules' headers are found through their include folders.
function(corvel_add_pch_target name header)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    if(NOT EXISTS ${stub})
        file(WRITE ${stub} "// Compiles ${header} for other targets to reuse.\n")
    endif()
    add_library(${name} OBJECT ${stub})
    target_link_libraries(${name} PRIVATE Qt6::Core)
    foreach(lib Qt6::Gui Qt6::Network Qt6::DBus Qt6::Qml Qt6::Quick
            QCoro6::Core QCoro6::Network QCoro6::DBus)
        if(TARGET ${lib})
            target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
        endif()
    endforeach()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_precompile_headers(${name} PRIVATE ${header})
endfunction()

# Every target defined in `dir` and the folders below it.
function(corvel_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        corvel_targets_below(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether a target compiles C++ against Qt (directly or through one of the project's libraries).
function(corvel_compiles_against_qt target out)
    set(${out} FALSE PARENT_SCOPE)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    get_target_property(autogen ${target} AUTOMOC)
    if(NOT sources AND NOT autogen)
        return()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(libs)
        set(${out} TRUE PARENT_SCOPE)
    endif()
endfunction()

function(corvel_apply_build_rules)
    corvel_add_pch_target(corvel_pch_library ${CMAKE_SOURCE_DIR}/cmake/precompiled_library.h)
    target_compile_options(corvel_pch_library PRIVATE ${CORVEL_SECTION_COMPILE_OPTIONS})
    corvel_add_pch_target(corvel_pch_tests ${CMAKE_SOURCE_DIR}/cmake/precompiled_tests.h)
    target_compile_options(corvel_pch_tests PRIVATE ${CORVEL_TEST_COMPILE_OPTIONS})

    corvel_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        if(target MATCHES "^corvel_pch_")
            continue()
        endif()
        get_target_property(folder ${target} SOURCE_DIR)
        file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${folder})
        set(test_code FALSE)
        get_target_property(type ${target} TYPE)
        if(where MATCHES "^tests(/|$)")
            set(test_code TRUE)
            target_compile_options(${target} PRIVATE ${CORVEL_TEST_COMPILE_OPTIONS})
        elseif(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_compile_options(${target} PRIVATE ${CORVEL_SECTION_COMPILE_OPTIONS})
            if(type STREQUAL "EXECUTABLE")
                target_link_options(${target} PRIVATE -Wl,--gc-sections)
            endif()
        endif()
        corvel_compiles_against_qt(${target} qt)
        get_target_property(opted_out ${target} CORVEL_NO_PCH)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        # Qt's static plugin sources define QT_STATICPLUGIN, which Qt Core's headers look at.
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        if(NOT qt OR opted_out OR own OR reused OR "QT_STATICPLUGIN" IN_LIST definitions)
            continue()
        endif()
        if(test_code)
            target_precompile_headers(${target} REUSE_FROM corvel_pch_tests)
            # A test program's moc file is empty (its moc output is included by its source):
            # loading the precompiled header would be all the work.
            get_target_property(binary_dir ${target} BINARY_DIR)
            if(type STREQUAL "EXECUTABLE")
                set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        else()
            target_precompile_headers(${target} REUSE_FROM corvel_pch_library)
        endif()
    endforeach()
endfunction()
