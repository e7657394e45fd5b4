# Run by cpack on each package it made, to take out what the builder left in:
# a ZIP's entries carry the builder's uid and gid, a .deb's ar members the
# modes of the builder's umask.
if(NOT CPACK_VESK7_STRIP_NONDETERMINISM)
    message(FATAL_ERROR "strip-nondeterminism not found: the package would carry traces of its "
        "builder (scripts/install-missing strip-nondeterminism, then configure again)")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        set(type zip)
    else()
        set(type ar)  # a .deb; strip-nondeterminism touches ar only when asked
    endif()
    execute_process(COMMAND ${CPACK_VESK7_STRIP_NONDETERMINISM} --normalizers +${type}
        --type ${type} --timestamp ${CPACK_VESK7_SOURCE_DATE_EPOCH} ${package} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
