# Run by the build (cmake -P): writes the package's copyright file from its template, naming the
# version of libphonenumber's data that the seed table was generated from.
# -DVERSION_FILE=<seed/phonenumbers-version> -DTEMPLATE=<copyright.in> -DOUTPUT=<copyright>
file(STRINGS "${VERSION_FILE}" TARVEL_PHONENUMBERS_VERSION LIMIT_COUNT 1)
if(NOT TARVEL_PHONENUMBERS_VERSION MATCHES "^[0-9]+(\\.[0-9]+)+$")
  message(FATAL_ERROR "${VERSION_FILE} names no version of python3-phonenumbers: \"${TARVEL_PHONENUMBERS_VERSION}\"")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
