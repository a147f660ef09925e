# Build settings: every value that varies between builds is a cache variable,
# written into the generated header build_settings.h.
#
# MORVINTA_PROFILE=production keeps the publisher's values; MORVINTA_PROFILE=test
# points every server at the loopback test server (tools/test_server) on the
# ports below.
set(MORVINTA_PROFILE "production" CACHE STRING "production or test")
set_property(CACHE MORVINTA_PROFILE PROPERTY STRINGS production test)

# The scheme of the production servers' addresses: https makes every
# transfer (downloads, slides, pings, reports) use TLS with the certificate
# and host name checked (download/transport/transport_options.h); a transfer of an
# https address never goes over plain HTTP. The test profile takes the
# scheme as well, at the loopback ports: ./dev builds one installer with
# https (build/win32-https) for the whole install over TLS of
# tests/wine/https.sh.
set(MORVINTA_SERVER_SCHEME "http" CACHE STRING "production servers: http or https")
set_property(CACHE MORVINTA_SERVER_SCHEME PROPERTY STRINGS http https)
if(NOT MORVINTA_SERVER_SCHEME MATCHES "^https?$")
  message(FATAL_ERROR "MORVINTA_SERVER_SCHEME must be http or https, not '${MORVINTA_SERVER_SCHEME}'")
endif()

set(MORVINTA_TEST_DOWNLOAD_PORT 18471 CACHE STRING "test profile: download/marketing server port")
set(MORVINTA_TEST_ANALYTICS_PORT 18473 CACHE STRING "test profile: analytics port")
set(MORVINTA_TEST_REPORT_PORT 18474 CACHE STRING "test profile: report server port")

# The largest download accepted, in bytes, per file: a larger announced
# length fails the attempt at its header, a longer body is cut off there.
# Production values stand well above any real file; the test values are small
# enough for a test to cross them cheaply and still above every fixture the
# tests download (the dialogs' 3 MB installer, the test product installer,
# the 300 KB package).
if(MORVINTA_PROFILE STREQUAL "test")
  set(_installer_max 8388608)   # 8 MiB
  set(_package_max 4194304)     # 4 MiB
else()
  set(_installer_max 1073741824)  # 1 GiB
  set(_package_max 67108864)      # 64 MiB
endif()

if(MORVINTA_PROFILE STREQUAL "test")
  set(_download "${MORVINTA_SERVER_SCHEME}://127.0.0.1:${MORVINTA_TEST_DOWNLOAD_PORT}")
  set(_analytics "${MORVINTA_SERVER_SCHEME}://127.0.0.1:${MORVINTA_TEST_ANALYTICS_PORT}")
  set(_report "${MORVINTA_SERVER_SCHEME}://127.0.0.1:${MORVINTA_TEST_REPORT_PORT}")
  set(_hostname "127.0.0.1")
  set(_signer1 "CN=Morvinta Test Publisher, O=Morvinta Test, C=US")
  set(_signer2 "CN=Morvinta Test Publisher 2, O=Morvinta Test, C=US")
elseif(MORVINTA_PROFILE STREQUAL "production")
  set(_download "${MORVINTA_SERVER_SCHEME}://downloads.morvinta.example.com")
  set(_analytics "${MORVINTA_SERVER_SCHEME}://analytics.morvinta.example.com")
  set(_report "${MORVINTA_SERVER_SCHEME}://reports.morvinta.example.com")
  set(_hostname "downloads.morvinta.example.com")
  set(_signer1 "CN=Morvinta Software Inc., O=Morvinta Software Inc., L=Portland, S=Oregon, C=US")
  set(_signer2 "CN=Morvinta Software Inc., OU=Digital ID Class 3 - Microsoft Software Validation v2, O=Morvinta Software Inc., L=Portland, S=Oregon, C=US")
else()
  message(FATAL_ERROR "MORVINTA_PROFILE must be production or test, not '${MORVINTA_PROFILE}'")
endif()

# FORCE only for the values a profile decides, so that switching profile in an
# existing build folder takes effect; the rest may be overridden with -D.
set(MORVINTA_MANAGEMENT_BASE "${_download}" CACHE STRING "management server base address" FORCE)
set(MORVINTA_MARKETING_BASE "${_download}/marketing/3/" CACHE STRING "marketing base URL, ends in /marketing/3/" FORCE)
set(MORVINTA_ANALYTICS_BASE "${_analytics}" CACHE STRING "analytics host" FORCE)
set(MORVINTA_REPORT_BASE "${_report}" CACHE STRING "report server base address" FORCE)
set(MORVINTA_DOWNLOADER_HOSTNAME "${_hostname}" CACHE STRING "host name reported in pings" FORCE)
set(MORVINTA_ACCEPTED_SIGNER_1 "${_signer1}" CACHE STRING "first accepted signer subject" FORCE)
set(MORVINTA_ACCEPTED_SIGNER_2 "${_signer2}" CACHE STRING "second accepted signer subject" FORCE)
set(MORVINTA_INSTALLER_MAX_BYTES "${_installer_max}" CACHE STRING "largest product installer download, bytes" FORCE)
set(MORVINTA_PACKAGE_MAX_BYTES "${_package_max}" CACHE STRING "largest package download, bytes" FORCE)

# A setting that the profile does not decide: NAME DEFAULT DOC. The default is
# kept as the repository's value for the release check below.
macro(morvinta_setting _name _default _doc)
  set(_repository_${_name} "${_default}")
  set(${_name} "${_default}" CACHE STRING "${_doc}")
endmacro()
morvinta_setting(MORVINTA_ANALYTICS_ACCOUNT "UA-0000000-1" "analytics property id (utmac)")
morvinta_setting(MORVINTA_DEFAULT_CAMPAIGN "MVWEB0000" "campaign code of an unstamped campaign field")
morvinta_setting(MORVINTA_UPGRADE_CODE "{6B1F6C3A-2E4D-4C59-9E31-7A8B0D5C1E01}" "product MSI upgrade code")
morvinta_setting(MORVINTA_PRODUCT_CODE "{6B1F6C3A-2E4D-4C59-9E31-7A8B0D5C1E02}" "product MSI product code")
morvinta_setting(MORVINTA_HELP_URL "http://www.morvinta.example.com/support/compatibility" "help page address")
morvinta_setting(MORVINTA_SUPPORT_EMAIL "support@morvinta.example.com" "support e-mail address")
# The editions whose packages the management server serves: the stamping tool
# (tools/stamp) stamps no other. A list; each becomes a path segment of the
# package and slide-list addresses.
morvinta_setting(MORVINTA_EDITIONS "business;home" "the editions the publisher serves (a list)")
# The version resource: the properties Windows shows for the file. Its
# description is the product name followed by " Setup".
morvinta_setting(MORVINTA_PRODUCT_NAME "Morvinta" "product name in the version resource")
morvinta_setting(MORVINTA_COMPANY_NAME "Morvinta Test Publisher" "company name in the version resource")
morvinta_setting(MORVINTA_LEGAL_COPYRIGHT "Copyright (C) Morvinta Test Publisher" "copyright in the version resource")

# The values above that only the publisher can know, as the repository has
# them: ./dev release refuses a build that still carries any of them
# (tools/release-check.sh). Taken before the publisher's settings file.
set(_publisher_only MORVINTA_MANAGEMENT_BASE MORVINTA_MARKETING_BASE MORVINTA_ANALYTICS_BASE MORVINTA_REPORT_BASE
  MORVINTA_DOWNLOADER_HOSTNAME MORVINTA_ACCEPTED_SIGNER_1 MORVINTA_ACCEPTED_SIGNER_2 MORVINTA_ANALYTICS_ACCOUNT
  MORVINTA_UPGRADE_CODE MORVINTA_PRODUCT_CODE MORVINTA_HELP_URL MORVINTA_SUPPORT_EMAIL MORVINTA_EDITIONS
  MORVINTA_COMPANY_NAME MORVINTA_LEGAL_COPYRIGHT)
set(_repository_values "")
foreach(_name ${_publisher_only})
  if(NOT DEFINED _repository_${_name})
    set(_repository_${_name} "${${_name}}")  # decided by the profile
  endif()
  string(APPEND _repository_values "${_name}=${_repository_${_name}}\n")
endforeach()

# The publisher's own values, kept outside the repository: a CMake file of
# set() lines for any of the settings above, e.g.
#   set(MORVINTA_MANAGEMENT_BASE "https://downloads.publisher.com")
# Its values win over the profile's. ./dev release passes it from
# MORVINTA_SETTINGS_FILE and refuses settings that still name a placeholder.
set(MORVINTA_SETTINGS_FILE "" CACHE FILEPATH "the publisher's settings file (set() lines), outside the repository")
if(MORVINTA_SETTINGS_FILE)
  if(NOT EXISTS "${MORVINTA_SETTINGS_FILE}")
    message(FATAL_ERROR "MORVINTA_SETTINGS_FILE: no file at '${MORVINTA_SETTINGS_FILE}'")
  endif()
  include("${MORVINTA_SETTINGS_FILE}")
endif()
# The default campaign code reaches the product's installer unquoted on its
# command line, as a stamped one does: the stamping tool's rule
# (install/installer_command.h), and at most 135 characters like a stamp.
string(LENGTH "${MORVINTA_DEFAULT_CAMPAIGN}" _campaign_length)
if(NOT MORVINTA_DEFAULT_CAMPAIGN MATCHES "^[A-Za-z0-9._-]*$" OR _campaign_length GREATER 135)
  message(FATAL_ERROR "MORVINTA_DEFAULT_CAMPAIGN may hold only letters A-Z and a-z, digits, '.', '_' and '-' "
    "(at most 135), not '${MORVINTA_DEFAULT_CAMPAIGN}'")
endif()
# Each edition is a path segment of two addresses and fits the edition stamp:
# the stamping tool's rule (app/stamp_layout.h).
if(NOT MORVINTA_EDITIONS)
  message(FATAL_ERROR "MORVINTA_EDITIONS names no edition")
endif()
foreach(_edition ${MORVINTA_EDITIONS})
  string(LENGTH "${_edition}" _length)
  if(NOT _edition MATCHES "^[A-Za-z0-9_-]+$" OR _length GREATER 127)
    message(FATAL_ERROR "MORVINTA_EDITIONS: '${_edition}' is not an edition: at most 127 letters, digits, '_' and '-'")
  endif()
endforeach()
# Texts of the version resource: a quote or a backslash would end or escape
# the resource script's string.
foreach(_text MORVINTA_PRODUCT_NAME MORVINTA_COMPANY_NAME MORVINTA_LEGAL_COPYRIGHT)
  if(${_text} STREQUAL "" OR ${_text} MATCHES "[\"\\]")
    message(FATAL_ERROR "${_text} must be a text without quotes or backslashes, not '${${_text}}'")
  endif()
endforeach()
# Sizes are 32-bit in the download engine.
foreach(_limit MORVINTA_INSTALLER_MAX_BYTES MORVINTA_PACKAGE_MAX_BYTES)
  if(NOT ${_limit} MATCHES "^[1-9][0-9]*$" OR ${_limit} GREATER 4294967295)
    message(FATAL_ERROR "${_limit} must be a number of bytes from 1 to 4294967295, not '${${_limit}}'")
  endif()
endforeach()

# The licence agreement the viewer shows: licence_en.rtf and licence_es.rtf in
# this folder. The repository's pair is a placeholder for test builds, which
# ./dev release refuses; the publisher names the folder of its own documents.
set(MORVINTA_LICENCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../ui/resources" CACHE PATH
  "folder holding licence_en.rtf and licence_es.rtf")
get_filename_component(MORVINTA_LICENCE_DIR "${MORVINTA_LICENCE_DIR}" ABSOLUTE)
foreach(_doc licence_en.rtf licence_es.rtf)
  if(NOT EXISTS "${MORVINTA_LICENCE_DIR}/${_doc}")
    message(FATAL_ERROR "MORVINTA_LICENCE_DIR: no ${_doc} in '${MORVINTA_LICENCE_DIR}'")
  endif()
endforeach()

set(MORVINTA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
# Copied, so that the resource script sees a changed document by its time
# even when the folder given holds an older file than the last build's.
foreach(_doc licence_en.rtf licence_es.rtf)
  configure_file("${MORVINTA_LICENCE_DIR}/${_doc}" "${MORVINTA_GENERATED_DIR}/${_doc}" COPYONLY)
endforeach()
# Every value as the build uses it, one NAME=value a line, for the release
# check (tools/release-check.sh).
set(_summary "MORVINTA_PROFILE=${MORVINTA_PROFILE}\n")
foreach(_name MORVINTA_MANAGEMENT_BASE MORVINTA_MARKETING_BASE MORVINTA_ANALYTICS_BASE MORVINTA_REPORT_BASE
    MORVINTA_DOWNLOADER_HOSTNAME MORVINTA_ACCEPTED_SIGNER_1 MORVINTA_ACCEPTED_SIGNER_2 MORVINTA_ANALYTICS_ACCOUNT
    MORVINTA_DEFAULT_CAMPAIGN MORVINTA_UPGRADE_CODE MORVINTA_PRODUCT_CODE MORVINTA_HELP_URL MORVINTA_SUPPORT_EMAIL
    MORVINTA_EDITIONS MORVINTA_PRODUCT_NAME MORVINTA_COMPANY_NAME MORVINTA_LEGAL_COPYRIGHT MORVINTA_LICENCE_DIR)
  string(APPEND _summary "${_name}=${${_name}}\n")
endforeach()
file(WRITE "${MORVINTA_GENERATED_DIR}/settings.txt" "${_summary}")
file(WRITE "${MORVINTA_GENERATED_DIR}/settings-repository.txt" "${_repository_values}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${MORVINTA_GENERATED_DIR}/build_settings.h @ONLY)
