# Read by cpack: the package's files are dated SOURCE_DATE_EPOCH, which is the
# last commit's time unless the caller set one (the changelog's latest entry
# in a source archive without git's history; scripts/source-date.sh), so that
# one source gives one package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND sh "${CPACK_APK_SOURCE_DIR}/scripts/source-date.sh" "${CPACK_APK_SOURCE_DIR}"
    OUTPUT_VARIABLE source_date OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT source_date)
    message(FATAL_ERROR "no date for the package's files: ${error}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${source_date}")
endif()
