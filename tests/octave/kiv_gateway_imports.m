function imports = kiv_gateway_imports ()
  % What each gateway imports from KivControl, as tests/gateway_imports.sh
  % lists it for the shell checks: one row per gateway in kivcheck's order,
  % its name and a cell of the operations it calls and variables it reads.
  imports = {"kivinit", {"Kiv_Init"}; "kivclose", {"Kiv_Clear"}; "kivreset", {"Reset_Status"};
             "kivrun", {"Check"}; "QMStat", {"Status"};
             "kivgettrace", {"get_Rawtrace", "nChans"}; "kivgetlevel", {"get_Level", "nChans"};
             "kivgetposition", {"Usemouse", "get_Cursor_Pos", "get_Eye"};
             "kivgetcursorpos", {"get_Cursor_Pos"}; "kivusemouse", {"Use_Mouse"};
             "kivoffset", {"ShiftOffset"}; "kivzero", {"SetZero"}; "kivsetwindow", {"Set_Window"};
             "kivsetnoise", {"set_Noise"}; "kivgetnoise", {"get_Noise"}; "kivword", {"DO_Word"};
             "kivbit", {"DO_Bit"}; "kivpulse", {"Pulse"}; "kivanalogout", {"Anaout"}};
end
