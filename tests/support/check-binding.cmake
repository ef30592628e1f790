# Checks with readelf that every ELF plug-in module in FILES (paths apart by |) is bound
# when the host loads it and keeps its relocated data read-only: its dynamic
# section asks for immediate binding (BIND_NOW, or NOW among FLAGS_1), and it
# has a GNU_RELRO segment.
#   cmake -DREADELF=<readelf> -DFILES=<module>[|<module>...] -P check-binding.cmake
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
    execute_process(COMMAND ${READELF} --wide --dynamic --program-headers ${file}
                    OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf failed on ${file}: ${errors}")
    endif()
    if(NOT dump MATCHES "\\(BIND_NOW\\)" AND NOT dump MATCHES "\\(FLAGS_1\\)[^\n]*[ :]NOW")
        message(FATAL_ERROR "${file} is bound lazily: its dynamic section has neither BIND_NOW nor FLAGS_1 NOW "
                            "(link it with -z now)")
    endif()
    if(NOT dump MATCHES "GNU_RELRO")
        message(FATAL_ERROR "${file} has no GNU_RELRO segment (link it with -z relro)")
    endif()
    message(STATUS "${file}: bound at load, relocations read-only")
endforeach()
