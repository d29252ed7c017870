# Precompiled headers: the Qt, standard-library and GoogleTest headers that
# nearly every file includes are parsed once per group of targets instead of
# once per file (a third of a test file's build time, a fifth of an engine
# file's). Only headers of the system go in: a header of our own would make
# every file of the group build again whenever it changed.
#
# GCC takes a precompiled header only when the macros it was made with are
# defined the same way in the file that uses it, and macros the file adds do
# not occur in it. So each group is made by a small target of its own with
# the fewest definitions its users share; the headers carry none of the
# definitions the users add (QT_*_LIB, QT_TESTCASE_*, the project's own), and
# QtTest stays out (it tests QT_TESTCASE_BUILDDIR and QT_WIDGETS_LIB).
# CMake builds with -Winvalid-pch, so a target that cannot use its group's
# header stops the build instead of silently building slower.

option(QM_PCH "Build with precompiled headers" ON)

set(QM_PCH_CORE
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
    <QObject> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl>
    <algorithm> <array> <functional> <memory> <optional> <vector>)
set(QM_PCH_WIDGETS
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QFormLayout>
    <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QPlainTextEdit> <QPushButton>
    <QTreeWidget> <QVBoxLayout> <QWidget>)
set(QM_PCH_TEST <gtest/gtest.h> <QTemporaryDir>)

set(QM_PCH_SOURCE ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)

# qm_pch_group(NAME HEADERS... LIBS ...): the target NAME that makes the
# precompiled header of a group, with the definitions of LIBS.
function(qm_pch_group name)
    if(NOT QM_PCH)
        return()
    endif()
    cmake_parse_arguments(G "" "" "HEADERS;LIBS" ${ARGN})
    add_library(${name} OBJECT ${QM_PCH_SOURCE})
    target_link_libraries(${name} PRIVATE ${G_LIBS})
    target_precompile_headers(${name} PRIVATE ${G_HEADERS})
    set_target_properties(${name} PROPERTIES QM_NO_PCH ON AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# qm_use_pch(GROUP TARGET...): the targets use the group's header.
function(qm_use_pch group)
    if(NOT QM_PCH)
        return()
    endif()
    foreach(target IN LISTS ARGN)
        target_precompile_headers(${target} REUSE_FROM ${group})
        # Loading the header costs about a second; the file that gathers a
        # target's moc output is empty for most targets.
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
endfunction()

# qm_use_pch_in(FOLDER...): every target built from C++ sources in the
# folders uses the widgets group when it links Qt Widgets itself, else the
# core group. Left out: targets marked QM_NO_PCH, and the helper libraries
# built with hidden symbols (a precompiled header holds the visibility it was
# made with).
function(qm_use_pch_in)
    if(NOT QM_PCH)
        return()
    endif()
    foreach(folder IN LISTS ARGN)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            get_target_property(skip ${target} QM_NO_PCH)
            get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
            if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR skip OR visibility)
                continue()
            endif()
            get_target_property(libs ${target} LINK_LIBRARIES)
            if("Qt6::Widgets" IN_LIST libs)
                qm_use_pch(qm_pch_widgets ${target})
            else()
                qm_use_pch(qm_pch_core ${target})
            endif()
        endforeach()
    endforeach()
endfunction()
