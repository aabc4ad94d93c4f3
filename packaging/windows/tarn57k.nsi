; The Windows installer (makensis; scripts/windows runs it after the build). From the command line:
;   VERSION  the version, from project() in CMakeLists.txt (CMake writes it to version.txt)
;   DIST     the folder whose files are installed: build-windows/dist, with the icon and licences
;   FILES    an include file that scripts/windows writes from DIST: the macros InstallFiles and
;            UninstallFiles, so that the uninstaller removes exactly the files installed and
;            leaves the user's own (recordings) in the folder
;   OUTFILE  the installer to write
; Silent: Setup.exe /S [/ADDTOPATH] [/D=C:\Some Folder]   (/D last and unquoted, as NSIS wants)
;         Uninstall.exe /S   (QuietUninstallString) returns at once: it copies itself to %TEMP% and
;         that copy uninstalls. To wait for it, run it in place, the folder last and unquoted:
;           start "" /wait "C:\Some Folder\Uninstall.exe" /S _?=C:\Some Folder
;         which leaves Uninstall.exe itself (a running program cannot delete its own file) for
;         the caller: del "C:\Some Folder\Uninstall.exe" & rmdir "C:\Some Folder"

Unicode true
; 64-bit, like the programs; Debian's wine64 runs only 64-bit installers.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh
!include "${FILES}"

!define NAME "Tarn57K"
!define PUBLISHER "Tarn57K developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarn57K"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "${NAME} ${VERSION}"
; The line at the foot of every page, installer's and uninstaller's, instead of NSIS's own name.
BrandingText "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
; A new version goes where the old one is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT licence"

!define MUI_ICON "${DIST}\tarn57k.ico"
!define MUI_UNICON "${DIST}\tarn57k.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_LICENSE "${DIST}\licences\tarn57k.txt"
!define MUI_PAGE_HEADER_TEXT "$(NoticeHeader)"
!define MUI_PAGE_HEADER_SUBTEXT "$(NoticeSubheader)"
!define MUI_LICENSEPAGE_TEXT_TOP "$(NoticeTop)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM " "
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${DIST}\licences\notice.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the default; NSIS picks the one of the user's Windows display language at
; start, for a silent install too, and English for any other. The licence texts stay in English,
; the language they are given in.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

; The installer's own words, in both languages; NSIS's and MUI's come with each language.
LangString NoticeHeader ${LANG_ENGLISH} "Libraries it ships"
LangString NoticeHeader ${LANG_RUSSIAN} "Библиотеки в комплекте"
LangString NoticeSubheader ${LANG_ENGLISH} "Qt and the compiler's runtime come with their own licences."
LangString NoticeSubheader ${LANG_RUSSIAN} "У Qt и библиотек времени выполнения компилятора свои лицензии."
LangString NoticeTop ${LANG_ENGLISH} "The texts are installed into the folder licences."
LangString NoticeTop ${LANG_RUSSIAN} "Тексты лицензий устанавливаются в папку licences."
LangString SecPathName ${LANG_ENGLISH} "Add the folder to the system PATH (for tarn57k-cli)"
LangString SecPathName ${LANG_RUSSIAN} "Добавить папку в системный PATH (для tarn57k-cli)"
LangString PathTooLong ${LANG_ENGLISH} "The system PATH is too long to be changed here."
LangString PathTooLong ${LANG_RUSSIAN} "Системный PATH слишком длинный, чтобы изменить его здесь."
LangString PathTooLongToAdd ${LANG_ENGLISH} "The system PATH is too long to be changed by this installer: add $INSTDIR to it by hand."
LangString PathTooLongToAdd ${LANG_RUSSIAN} "Системный PATH слишком длинный, чтобы программа установки могла его изменить: добавьте в него $INSTDIR вручную."
LangString PathTooLongToRemove ${LANG_ENGLISH} "The system PATH is too long to be changed by this uninstaller: remove $1 from it by hand."
LangString PathTooLongToRemove ${LANG_RUSSIAN} "Системный PATH слишком длинный, чтобы программа удаления могла его изменить: удалите из него $1 вручную."
LangString PathAdded ${LANG_ENGLISH} "Added $INSTDIR to the system PATH."
LangString PathAdded ${LANG_RUSSIAN} "Папка $INSTDIR добавлена в системный PATH."
LangString PathRemoved ${LANG_ENGLISH} "Removed $1 from the system PATH."
LangString PathRemoved ${LANG_RUSSIAN} "Папка $1 удалена из системного PATH."

; Where the entry (top of the stack) is among the ";"-separated items of a PATH (below it),
; compared without regard to case as Windows does: the offset of the ";" before it in ";PATH;",
; or -1 when it is not there. Defined twice, as the uninstaller can call only its own ("un.").
!macro DefineFindPathEntry prefix
Function ${prefix}FindPathEntry
    Exch $1
    Exch
    Exch $0
    Push $2
    Push $3
    Push $4
    Push $5
    StrCpy $0 ";$0;"
    StrCpy $1 ";$1;"
    StrLen $2 $0
    StrLen $3 $1
    IntOp $2 $2 - $3
    StrCpy $4 0
    ${Do}
        ${If} $4 > $2
            StrCpy $4 -1
            ${Break}
        ${EndIf}
        StrCpy $5 $0 $3 $4
        ${If} $5 == $1
            ${Break}
        ${EndIf}
        IntOp $4 $4 + 1
    ${Loop}
    StrCpy $0 $4
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Exch
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro DefineFindPathEntry ""
!insertmacro DefineFindPathEntry "un."

; NSIS strings hold NSIS_MAX_STRLEN - 1 characters: a longer PATH would be read cut off, and
; writing it back would lose its end. So a PATH that long is left alone, and the user told.
Function AddToPath
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $1 $0
    StrLen $2 $INSTDIR
    IntOp $1 $1 + $2
    IntOp $1 $1 + 3
    ${If} $1 >= ${NSIS_MAX_STRLEN}
        DetailPrint "$(PathTooLong)"
        MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathTooLongToAdd)" /SD IDOK
        Return
    ${EndIf}
    Push $0
    Push $INSTDIR
    Call FindPathEntry
    Pop $1
    ; Already there (put by the user, or by an earlier install, which recorded it): left as it is,
    ; and only an entry this installer added is removed again.
    ${If} $1 >= 0
        Return
    ${EndIf}
    StrCpy $1 $0 1 -1
    ${If} $0 == ""
    ${OrIf} $1 == ";"
        StrCpy $0 "$0$INSTDIR"
    ${Else}
        StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PathEntry" $INSTDIR
    DetailPrint "$(PathAdded)"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Function un.RemoveFromPath
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "PathEntry"
    ${If} $1 == ""
        Return
    ${EndIf}
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $2 $0
    IntOp $2 $2 + 2
    ${If} $2 >= ${NSIS_MAX_STRLEN}
        DetailPrint "$(PathTooLong)"
        MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathTooLongToRemove)" /SD IDOK
        Return
    ${EndIf}
    Push $0
    Push $1
    Call un.FindPathEntry
    Pop $2
    ${If} $2 < 0
        Return
    ${EndIf}
    ; ";PATH;" without ";ENTRY", then without the ";" put around it.
    StrCpy $0 ";$0;"
    StrLen $3 $1
    IntOp $3 $3 + $2
    IntOp $3 $3 + 1
    StrCpy $4 $0 $2
    StrCpy $5 $0 "" $3
    StrCpy $0 "$4$5"
    StrCpy $0 $0 -1 1
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
    DetailPrint "$(PathRemoved)"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Section "Tarn57K" SecProgram
    SectionIn RO
    SetShellVarContext all
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ; The shortcut's working folder is the output folder of the moment: the install folder, not
    ; the last subfolder InstallFiles wrote to.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\tarn57k.exe" "" "$INSTDIR\tarn57k.ico" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarn57k.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(SecPathName)" SecPath
    Call AddToPath
SectionEnd

Function .onInit
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ADDTOPATH" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecPath}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    Call un.RemoveFromPath
    Delete "$SMPROGRAMS\${NAME}.lnk"
    !insertmacro UninstallFiles
    Delete "$INSTDIR\Uninstall.exe"
    ; Only when empty: the user's own files stay, and the folder with them.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
