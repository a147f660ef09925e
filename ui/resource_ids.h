// Numbers of the installer's resources and of the dialogs' controls. Read by
// the resource compiler as well as by C++, so plain macros only.
#pragma once

// Dialog templates.
#define IDD_DOWNLOAD 102
#define IDD_WELCOME 160
#define IDD_LICENCE 162
#define IDD_NOTICE 163  // already installed, conflict
#define IDD_INSTALLING 164
#define IDD_LINK_BOX 190  // an address to copy, where no browser may be started

// Icon group.
#define IDI_MORVINTA 128

// Pictures ("PNG") and the licence ("RTF").
#define IDP_DOWNLOAD 159
#define IDP_HEADER 161
#define IDP_ACCEPT 167
#define IDP_ACCEPT_PRESSED 168
#define IDR_LICENCE 165

// Controls.
#define IDC_PROGRESS 1000
#define IDC_STATUS 1002
#define IDC_PICTURE_AREA 1004
#define IDC_SEPARATOR 1005       // download dialog: line under the picture
#define IDC_OPTIONS_HEADING 1005 // welcome dialog
#define IDC_REPAIR_ADVICE 1005   // already-installed and conflict dialogs
#define IDC_HEADER 1006
#define IDC_BROWSING_OPTION 1007
#define IDC_NOTICE_BODY 1007
#define IDC_SEARCH_OPTION 1008
#define IDC_LICENCE_LINK 1009
#define IDC_ACCEPT 1010
#define IDC_LICENCE_TEXT 1013
#define IDC_CANCEL 1014
#define IDC_HEADER_LINE 1015
#define IDC_OPTIONS_LINE 1016
#define IDC_BROWSING_TEXT 1017
#define IDC_HEADING 1018
#define IDC_SEARCH_TEXT 1019
#define IDC_LANGUAGE 1021
#define IDC_NOTICE_BUTTON 1023
#define IDC_SUPPORT_LINK 1024
#define IDC_DETAIL 1025         // download dialog: amount and time left
#define IDC_LANGUAGE_LABEL 1026  // welcome dialog: the language box's name, hidden
// Link box. Its text has the id of a message box's text, as it is a box of
// the same kind.
#define IDC_LINK_TEXT 0xFFFF
#define IDC_LINK_ADDRESS 1031

// Texts of the string table, 171 to 211.
#define IDS_WELCOME_HEADING 171
#define IDS_LICENCE_LINK 172
#define IDS_OPTIONS_HEADING 173
#define IDS_BROWSING_OPTION 174
#define IDS_BROWSING_TEXT 175
#define IDS_SEARCH_OPTION 176
#define IDS_SEARCH_TEXT 177
#define IDS_TITLE 178
#define IDS_CANCEL 179
#define IDS_CANCEL_INSTALL_QUESTION 180
#define IDS_LICENCE_TITLE 181
#define IDS_INITIALIZING 182
#define IDS_DOWNLOADING 183
#define IDS_VERIFYING 184
#define IDS_LAUNCH_FAILED 185
#define IDS_SIGNATURE_FAILED 186
#define IDS_EXTRACTING 187
#define IDS_DOWNLOAD_FAILED 188
#define IDS_DOWNLOAD_RETRYING 189
#define IDS_DOWNLOAD_START_FAILED 190
#define IDS_CANCEL_DOWNLOAD_QUESTION 191
#define IDS_NO_TEMP_NAME 192
#define IDS_NO_TEMP_FILE 193
#define IDS_STARTING 194
#define IDS_RESUMING 195
#define IDS_DISK_ERROR 196
#define IDS_PERCENT_FORMAT 197
#define IDS_MEGABYTE_FORMAT 198
#define IDS_LANGUAGE_CODE 199
#define IDS_LANGUAGE_NUMBER 200
#define IDS_INSTALLED_HEADING 201
#define IDS_INSTALLED_BODY 202
#define IDS_REPAIR_ADVICE 203
#define IDS_SUPPORT_LINE 204
#define IDS_CLOSE 205
#define IDS_INSTALLER_BUSY 206
#define IDS_CONFLICT_HEADING 207
#define IDS_CONFLICT_BODY 208
#define IDS_CONFLICT_ADVICE 209
#define IDS_HELP_LINK 210
#define IDS_REPAIR 211

// The download dialog's amount and time-left line, beside the table above.
#define IDS_AMOUNT_KB 230
#define IDS_AMOUNT_MB 231
#define IDS_AMOUNT_GB 232
#define IDS_DECIMAL_POINT 233
#define IDS_SECONDS_LEFT 234
#define IDS_MINUTE_LEFT 235
#define IDS_MINUTES_LEFT 236
#define IDS_HOUR_LEFT 237
#define IDS_HOURS_LEFT 238
#define IDS_AMOUNT_AND_TIME 239

// The window shown while the product installer runs, and the welcome
// dialog's names for screen readers (beside the table above).
#define IDS_INSTALLING_TITLE 248
#define IDS_INSTALLING_TEXT 249
#define IDS_ACCEPT_NAME 250
#define IDS_LANGUAGE_LABEL 251

// The link box and the second start that cannot tell who holds the claim.
#define IDS_LINK_COPY 252
#define IDS_INSTANCE_UNCLEAR 253
// The amount line when no byte has come for a while and the attempts fail.
#define IDS_SERVER_UNREACHABLE 254
