# Fails when the disassembly of the given objects or libraries holds a fused
# multiply-add (or multiply-subtract) of any target CI builds for: such an
# instruction rounds once where the program's arithmetic rounds twice.
#   cmake -DOBJDUMP=objdump "-DFILES=a.a|b.a" -P no_fused_multiply_add.cmake
string(REPLACE "|" ";" files "${FILES}")
execute_process(COMMAND ${OBJDUMP} -d ${files} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -d failed: ${errors}")
endif()
# x86 (vfmadd231sd, vfnmsub...), ARM (fmadd, fmla...), POWER (fmadd,
# xsmaddadp...), s390x (madbr, wfmadb...).
set(fused "[\t ](v?fn?m(add|sub)[0-9a-z.]*|vfm(addsub|subadd)[0-9a-z]*|fml[as][0-9a-z.]*|x[sv]n?m(add|sub)[am][dsq]p|w?f?m[as]dbr?|vfm[as]db)[\t \n]")
string(REGEX MATCHALL "${fused}" found "${listing}")
list(LENGTH found count)
if(count GREATER 0)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${count} fused multiply-add instructions in the program's code: ${found}")
endif()
list(LENGTH files nfiles)
message(STATUS "no fused multiply-add in ${nfiles} objects")
