"""JUnit XML reports of the scripts' own checks, in the shape CTest writes
(--output-junit), so that scripts/test counts them with the tests."""
import os
import xml.etree.ElementTree as ET


def write(path, suite, cases):
    """Writes one report. `cases` holds (name, problem, output): problem is
    None for a check that passed, else the reason it failed."""
    root = ET.Element("testsuite", name=suite, tests=str(len(cases)),
                      failures=str(sum(1 for _, problem, _ in cases if problem is not None)),
                      skipped="0")
    for name, problem, output in cases:
        case = ET.SubElement(root, "testcase", name=name, classname=suite,
                             status="run" if problem is None else "fail")
        if problem is not None:
            ET.SubElement(case, "failure", message=problem)
        if output:
            ET.SubElement(case, "system-out").text = output
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
