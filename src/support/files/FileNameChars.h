// Grading the characters of a file name by how much trouble they make.
#pragma once

// 4 when every character is unproblematic; else the lowest class among the
// name's characters: 0 for " * : < > ? \ and the vertical bar, 1 for '/',
// 2 for # $ & ' ( ) ; and the backquote. `worst`, when given, receives the
// character that lowered the class last. A class-0 character ends the scan.
int CheckFileNameChars(const char* name, char* worst);
