#pragma once

// An editable combo box given an accessible name keeps that name for screen readers whatever
// text it holds (the text is its value), as a labelled box on any desktop is heard. Called once,
// before such a box is shown.
void InstallNamedComboBoxAccessibility();
