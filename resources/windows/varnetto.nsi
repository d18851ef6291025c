; The Windows installer (makensis, from scripts/windows-build):
;   makensis -DVERSION=a.b.c.d -DPAYLOAD=<folder with the programs> -DOUTFILE=<setup.exe> -DICON=<.ico>
; Installs for the current user or for all users (/CurrentUser or /AllUsers when silent, /S),
; adds Start menu entries and "Open with Varnetto" on folders, and optionally (/PATH) puts vnto on
; the PATH.
; A 64-bit installer: the programs are 64-bit, and Wine here runs 64-bit programs only.
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | PAYLOAD | OUTFILE | ICON
  !error "VERSION, PAYLOAD, OUTFILE and ICON must be defined"
!endif

!define PRODUCT "Varnetto"
!define COMPANY "Quzamo"
!define REGKEY "Software\${COMPANY}\${PRODUCT}"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define FOLDERVERB "Software\Classes\Directory\shell\${PRODUCT}"
!define BACKGROUNDVERB "Software\Classes\Directory\Background\shell\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "LegalCopyright" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${REGKEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${REGKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include WordFunc.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The PATH of the install mode: the user's own, or the machine's.
!macro PathKey ROOT KEY
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy ${ROOT} "HKLM"
    StrCpy ${KEY} "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
  ${Else}
    StrCpy ${ROOT} "HKCU"
    StrCpy ${KEY} "Environment"
  ${EndIf}
!macroend

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr SHCTX "${REGKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${REGKEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "${COMPANY}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\varnetto.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\varnetto.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe" "/$MultiUser.InstallMode"
SectionEnd

Section "Open with Varnetto on folders" SecExplorer
  ; On a folder, and on the background of an open folder.
  WriteRegStr SHCTX "${FOLDERVERB}" "" "Open with ${PRODUCT}"
  WriteRegStr SHCTX "${FOLDERVERB}" "Icon" '"$INSTDIR\varnetto.exe",0'
  WriteRegStr SHCTX "${FOLDERVERB}\command" "" '"$INSTDIR\varnetto.exe" "%1"'
  WriteRegStr SHCTX "${BACKGROUNDVERB}" "" "Open with ${PRODUCT}"
  WriteRegStr SHCTX "${BACKGROUNDVERB}" "Icon" '"$INSTDIR\varnetto.exe",0'
  WriteRegStr SHCTX "${BACKGROUNDVERB}\command" "" '"$INSTDIR\varnetto.exe" "%V"'
SectionEnd

Section /o "Add vnto to the PATH" SecPath
  Var /GLOBAL pathRoot
  Var /GLOBAL pathKey
  Var /GLOBAL path
  !insertmacro PathKey $pathRoot $pathKey
  ${If} $pathRoot == "HKLM"
    ReadRegStr $path HKLM $pathKey "Path"
  ${Else}
    ReadRegStr $path HKCU $pathKey "Path"
  ${EndIf}
  ; NSIS strings are NSIS_MAX_STRLEN long: a PATH that may have been cut short is left alone
  ; rather than written back shortened.
  StrLen $0 $path
  IntOp $1 ${NSIS_MAX_STRLEN} - 2
  ${If} $0 >= $1
    DetailPrint "The PATH is too long to change safely; add $INSTDIR to it by hand."
    MessageBox MB_ICONEXCLAMATION "The PATH is too long to change safely; add $INSTDIR to it by hand." /SD IDOK
  ${Else}
    ${WordFind} ";$path;" ";$INSTDIR;" "E*" $3
    ${If} ${Errors}
      ${If} $path == ""
        StrCpy $path "$INSTDIR"
      ${Else}
        StrCpy $path "$path;$INSTDIR"
      ${EndIf}
      ${If} $pathRoot == "HKLM"
        WriteRegExpandStr HKLM $pathKey "Path" $path
      ${Else}
        WriteRegExpandStr HKCU $pathKey "Path" $path
      ${EndIf}
      WriteRegDWORD SHCTX "${REGKEY}" "AddedToPath" 1
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${EndIf}
  ${EndIf}
SectionEnd

; /PATH on the command line chooses the PATH entry (for silent installs).
Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PATH" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

LangString DESC_Program ${LANG_ENGLISH} "The window program (varnetto.exe) and the command line (vnto.exe)."
LangString DESC_Explorer ${LANG_ENGLISH} "Right-click a folder in Explorer to count it with ${PRODUCT}."
LangString DESC_Path ${LANG_ENGLISH} "Run vnto from any command prompt."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_Program)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecExplorer} $(DESC_Explorer)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_Path)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  ReadRegDWORD $0 SHCTX "${REGKEY}" "AddedToPath"
  ${If} $0 == 1
    !insertmacro PathKey $pathRoot $pathKey
    ${If} $pathRoot == "HKLM"
      ReadRegStr $path HKLM $pathKey "Path"
    ${Else}
      ReadRegStr $path HKCU $pathKey "Path"
    ${EndIf}
    StrLen $0 $path
    IntOp $1 ${NSIS_MAX_STRLEN} - 2
    ${If} $0 < $1
      ; Take out our entry wherever it stands, then the separator it leaves at either end.
      ${un.WordReplace} ";$path;" ";$INSTDIR;" ";" "+" $path
      ${un.WordReplace} "$path" ";" "" "{}" $path
      ${If} $pathRoot == "HKLM"
        WriteRegExpandStr HKLM $pathKey "Path" $path
      ${Else}
        WriteRegExpandStr HKCU $pathKey "Path" $path
      ${EndIf}
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${Else}
      DetailPrint "The PATH is too long to change safely; take $INSTDIR out of it by hand."
    ${EndIf}
  ${EndIf}

  DeleteRegKey SHCTX "${FOLDERVERB}"
  DeleteRegKey SHCTX "${BACKGROUNDVERB}"
  DeleteRegKey SHCTX "${UNINSTKEY}"
  DeleteRegKey SHCTX "${REGKEY}"
  DeleteRegKey /ifempty SHCTX "Software\${COMPANY}"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  ; Only what the installer put there: files the user added to the folder stay.
  !include "${PAYLOAD}.files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
