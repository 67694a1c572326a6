// Operations on brush corners and on the list of brushes.
#pragma once

void editVertex();
void editEdge();
void editFace();
void moveBrush();
void deleteBrush();
void addBrush();
