"""The Python package against the program: every number of the shipped examples as kelmarino
prints it, byte-identical files, mistakes as exceptions, threads and sweeps."""

import concurrent.futures
import dataclasses
import decimal
import errno
import importlib.metadata
import os
import pickle
import re
import signal
import subprocess
import sys
import threading
import time
import types
from pathlib import Path

import numpy as np
import pytest

import kelmarino

ROOT = Path(__file__).resolve().parents[2]
EXPECTED = ROOT / "tests" / "data" / "expected"
EXAMPLES = ["worked", "worked-simulated", "pier", "rock"]


def printed(value) -> str:
    """A real as the report prints it: .dddd E+ee, four digits rounded half up."""
    if value == 0:
        return ".0000E+00"
    d = decimal.Decimal(float(value))
    exponent = d.adjusted() + 1
    digits = (abs(d) / decimal.Decimal(10) ** exponent).quantize(
        decimal.Decimal("0.0001"), rounding=decimal.ROUND_HALF_UP)
    if digits >= 1:
        digits, exponent = digits / 10, exponent + 1
    text = f"{digits:.4f}"[1:] + f"E{exponent:+03d}"
    return ("-" if d < 0 else "") + text


def pos_numbers(result, group):
    """The numbers of the .pos file the result stands for, in the file's order."""
    numbers = [len(group.piles)]
    numbers += [v for p in group.piles for v in (p.x, p.y)]
    for g, pile in enumerate(group.piles, start=1):
        s = result.stations(g)
        numbers += [g, len(s["Z"]), pile.x, pile.y, *s["Z"]]
        numbers += [v for k in range(len(s["Z"])) for v in (s["UX"][k], s["SY"][k], s["NX"][k],
                                                            s["MY"][k])]
        numbers += [v for k in range(len(s["Z"])) for v in (s["UY"][k], s["SX"][k], s["NY"][k],
                                                            s["MX"][k])]
        numbers += [*s["NZ"], *s["PSX"], *s["PSY"]]
    return numbers


@pytest.mark.parametrize("name", EXAMPLES)
def test_every_number_is_what_kelmarino_prints(name, tmp_path, capfd):
    group = kelmarino.read(ROOT / "examples" / f"{name}.dat")
    result = kelmarino.analyse(group)
    report = (EXPECTED / f"{name}.out").read_text()
    cap = re.findall(r"(?:UX|UY|UZ|SX|SY|SZ)=\s*(\S+)", report.split("# PILE")[0])
    assert cap == [printed(v) for v in result.cap]
    for g, head in enumerate(result.heads, start=1):
        section = report.split("# PILE")[g]
        shown = dict(re.findall(r"(\w\w)=\s*(\S+)", section.split("Displacements of the pile")[0]))
        assert [shown[q] for q in kelmarino.HEADS] == [printed(v) for v in head]
    pos = (EXPECTED / f"{name}.pos").read_text().split()
    wanted = [str(v) if isinstance(v, int) else printed(v) for v in pos_numbers(result, group)]
    assert pos == wanted
    # A result writes the group as analysed, also once the group has changed, and once pickled.
    group.piles[0].x += 1.0
    for written in (result, pickle.loads(pickle.dumps(result))):
        written.write(tmp_path / name)
        for extension in (".out", ".pos"):
            assert (tmp_path / f"{name}{extension}").read_bytes() == \
                (EXPECTED / f"{name}{extension}").read_bytes()
    assert capfd.readouterr() == ("", "")  # the library prints nothing


@pytest.mark.parametrize("program", ["kelmarino", "kelmarino-plot", "kelmarino-cases"])
def test_every_program_gives_the_version_of_the_package(program):
    build = Path(kelmarino.__file__).parents[2]
    runs = subprocess.run([str(build / program), "--version"], capture_output=True, text=True)
    assert runs.returncode == 0 and runs.stderr == ""
    assert runs.stdout == f"{program} {kelmarino.__version__}\n"


def csv_rows(path):
    lines = path.read_text().splitlines()
    return [line.split(",") for line in lines[1:]]


def test_combinations_give_the_numbers_of_kelmarino_cases(tmp_path):
    for name in ("pier.dat", "pier.loads.csv", "pier.combinations.csv"):
        (tmp_path / name).write_bytes((ROOT / "examples" / name).read_bytes())
    runs = subprocess.run([str(Path(kelmarino.__file__).parents[2] / "kelmarino-cases"), "pier"],
                          cwd=tmp_path, capture_output=True, text=True)
    assert runs.returncode == 0, runs.stderr
    folder = tmp_path / "pier-cases"
    group = kelmarino.read(ROOT / "examples" / "pier.dat")
    files = kelmarino.combinations(group, ROOT / "examples" / "pier.loads.csv",
                                   ROOT / "examples" / "pier.combinations.csv")
    cap = csv_rows(folder / "cap.csv")
    assert files.names == [row[0] for row in cap]
    assert files.cap.tolist() == [[np.float32(v) for v in row[1:]] for row in cap]
    heads = csv_rows(folder / "heads.csv")
    assert files.heads.reshape(-1, 12).tolist() == [[np.float32(v) for v in r[2:]] for r in heads]
    for row in csv_rows(folder / "stations.csv"):
        envelope = files.envelope(int(row[0]))
        k = int(row[1]) - 1
        values = [v for q in kelmarino.ENVELOPED
                  for v in (envelope["max"][q][k], envelope["min"][q][k])]
        values += [envelope["max"][q][k] for q in kelmarino.RESULTANTS]
        assert values == [np.float32(v) for v in row[3:]]
    for row in csv_rows(folder / "design-sets.csv"):
        governing = files.design_sets(int(row[0]))[row[1]]
        assert [governing["combination"], governing["station"]] == [row[2], int(row[3])]
        assert [np.float32(governing[q]) for q in ("Z", "N", "MX", "MY", "M", "V")] == \
            [np.float32(v) for v in row[4:]]
    for row in csv_rows(folder / "peaks.csv"):
        assert files.peaks(int(row[0]))[row[1]] == (np.float32(row[3]), np.float32(row[4]), row[5])
    # The same from mappings: each case alone, as without a combinations file.
    loads = {"A": [kelmarino.Load(0.0, 0.0, FX=100.0)], "B": [(0.0, 1.0, 0, 0, 500.0, 0, 0, 0)]}
    # Warned of as kelmarino-cases warns: a load point far outside the plan (in mm), cases that no
    # combination uses (the group's own, and a misspelt name, which makes a case of its own) and a
    # combination without a factor but 0.
    with pytest.warns(UserWarning) as told:
        alone = kelmarino.combinations(group, {**loads, "Bb": loads["B"] + [(0, -2500) + (0,) * 6]},
                                       {"A": {"A": 1.0}, "B": {"B": 1.0}, "Z": {"A": 0}})
    assert alone.names == ["A", "B", "Z"]
    unused = "no combination uses the load case {} (its factor is 0 or empty in every " \
        "combination given)"
    assert ["warning " + str(w.message) for w in told] == alone.warnings == [
        'warning in loads["Bb"][1]: the load point of the load case Bb at (0, -2500) lies far '
        "outside the plan of the piles (x -4.5 to 4.5, y -4.5 to 4.5); usual: within it or beside "
        "it (is a value in cm or mm?)",
        f"warning in {group.name}: " + unused.format("data"),
        'warning in loads["Bb"]: ' + unused.format("Bb"),
        'warning in combinations["Z"]: the combination Z has no factor other than 0: its results '
        'are zero']
    far = tmp_path / "far.loads.csv"  # a loads file is named as kelmarino-cases names it
    far.write_text("case,x,y,FX,FY,FZ,MX,MY,MZ\nA,0,-2500,0,0,1,0,0,0\n")
    warned = "^in " + re.escape(f"{far}, line 2: the load point of the load case A")
    with pytest.warns(UserWarning, match=warned):
        kelmarino.combinations(group, far)
    edited = group.copy()
    edited.loads = [kelmarino.Load(0.0, 0.0, FX=100.0)]
    assert alone.cap[0].tolist() == kelmarino.analyse(edited).cap.tolist()


def test_design_values_are_those_of_the_results_view(tmp_path):
    (tmp_path / "pier.dat").write_bytes((ROOT / "examples" / "pier.dat").read_bytes())
    build = Path(kelmarino.__file__).parents[2]
    subprocess.run([str(build / "kelmarino-plot"), "pier"], cwd=tmp_path, check=True,
                   capture_output=True)
    folder = tmp_path / "pier-plots"
    result = kelmarino.analyse(kelmarino.read(tmp_path / "pier.dat"))
    assert result.supports.tolist() == \
        [[np.float32(v) for v in row[3:]] for row in csv_rows(folder / "supports.csv")]
    balance = result.equilibrium
    assert [*balance["applied"], *balance["resisted"], balance["residual"]] == \
        [np.float32(v) for v in csv_rows(folder / "equilibrium.csv")[0]]
    pickled = pickle.loads(pickle.dumps(kelmarino.analyse(kelmarino.read(tmp_path / "pier.dat"))))
    for row in csv_rows(folder / "peaks.csv"):  # the peaks are found when read, or when pickled
        for r in (result, pickled):
            assert r.peaks[row[1]][int(row[0]) - 1].tolist() == \
                [np.float32(row[3]), np.float32(row[4])]
    for pile in range(1, 17):  # the resultants, in double from the components, rounded once
        s = result.stations(pile)
        assert s["M"].tolist() == np.hypot(s["MX"].astype(float), s["MY"]).astype(np.float32).tolist()
        assert s["V"].tolist() == np.hypot(s["NX"].astype(float), s["NY"]).astype(np.float32).tolist()


def test_mappings_give_the_numbers_of_the_files_and_name_their_mistakes():
    group = kelmarino.read(ROOT / "examples" / "pier.dat")
    files = kelmarino.combinations(group, ROOT / "examples" / "pier.loads.csv",
                                   ROOT / "examples" / "pier.combinations.csv")
    loads = {}
    for row in csv_rows(ROOT / "examples" / "pier.loads.csv"):
        loads.setdefault(row[0], []).append(tuple(row[1:]))
    header = (ROOT / "examples" / "pier.combinations.csv").read_text().splitlines()[0].split(",")
    combinations = {}
    for number, row in enumerate(csv_rows(ROOT / "examples" / "pier.combinations.csv")):
        factors = {case: float(f or 0) for case, f in zip(header[1:], row[1:])}
        # The first names every case in the file's order; the others theirs in reverse.
        combinations[row[0]] = factors if number == 0 else \
            {c: f for c, f in reversed(factors.items()) if f}
    mapped = kelmarino.combinations(group, loads, combinations)
    assert mapped.names == files.names
    assert mapped.cap.tobytes() == files.cap.tobytes()
    assert mapped.heads.tobytes() == files.heads.tobytes()
    mistakes = [
        ({"DL": [(0, 0, 0, 0, 1, 0, 0)]}, None,
         'loads["DL"][0]: (0, 0, 0, 0, 1, 0, 0) is not a load point: a Load, or the 8 values'),
        ({"DL": [(0,) * 8, (0,) * 7]}, None, 'loads["DL"][1]: (0, 0, 0, 0, 0, 0, 0) is not a'),
        ({"D L": []}, None, 'loads["D L"]: "D L" is not a name: a name has 1 to 40 letters'),
        ({"data": []}, None, 'loads["data"]: "data" is the load case of the data file'),
        (loads, {"C": {"DL": 1.0, "X": 2.0}},
         'combinations["C"]["X"]: "X" is not a load case; the load cases are data, DL, LL'),
        (loads, {"C": {"LL": 1e39}}, 'combinations["C"]["LL"]: inf is not a finite number'),
        (loads, {"A,\nB": {"LL": 1.0}}, 'combinations["A,\\x0aB"]: "A,\\x0aB" is not a name'),
    ]
    for cases, factors, named in mistakes:
        with pytest.raises(kelmarino.InputError) as error:
            kelmarino.combinations(group, cases, factors)
        assert error.value.message.startswith(named) and error.value.line == 0


def test_a_mistake_in_a_loads_or_combinations_file_carries_its_place(tmp_path):
    group = kelmarino.read(ROOT / "examples" / "pier.dat")
    header = "case,x,y,FX,FY,FZ,MX,MY,MZ\n"
    (tmp_path / "good.csv").write_text(header + "A,0,0,1,0,0,0,0,0\n")
    (tmp_path / "bad.csv").write_text(header + "A,0,0,1,0,0,0,0,0\nA,0,0,1x,0,0,0,0,0\n")
    (tmp_path / "factors.csv").write_text("combination,A\nC1,2\nC2,y\n")
    (tmp_path / "header.csv").write_text("combination,A,B\nC1,2,1\n")
    mistakes = [  # loads, combinations: file, line, column (cell from 0), message, column named
        ("bad.csv", None, ("bad.csv", 3, 3, 'cannot read "1x" as a number', "FX")),
        ("good.csv", "factors.csv", ("factors.csv", 3, 1, 'cannot read "y" as a number', "A")),
        ("good.csv", "header.csv", ("header.csv", 1, 2, '"B" is not a load case', "3")),
    ]
    for loads, factors, (file, line, column, message, named) in mistakes:
        with pytest.raises(kelmarino.InputError) as error:
            kelmarino.combinations(group, tmp_path / loads, factors and tmp_path / factors)
        e = error.value
        path = str(tmp_path / file)
        assert (e.file, e.line, e.column) == (path, line, column)
        assert e.message.startswith(message), e.message
        assert str(e).startswith(f"run-time error in {path}, line {line}, column {named}: ")


def test_an_edited_group_is_checked_like_a_data_file_and_its_copy_is_independent():
    group = kelmarino.read(ROOT / "examples" / "pier.dat")
    edited = group.copy()
    edited.types[0].below[2].m *= 2.0
    assert group.types[0].below[2].m != edited.types[0].below[2].m
    stiffer = kelmarino.analyse(edited)
    assert abs(stiffer.cap[0]) < abs(kelmarino.analyse(group).cap[0])
    # A value allowed but unusual is warned of by check, as the reader warns of it.
    with pytest.warns(UserWarning, match=r"pier.dat: types\[0\].PEH = 1000: usual: 1e6 to"):
        assert group.vary({"types[0].PEH": 1000.0}).check().unusual()[0].endswith("(PEH)")
    assert group.vary({"piles": []}).unusual() == []  # asked before the check: no plan to judge
    cases = [
        (lambda g: setattr(g.types[0].below[0], "length", -1.0),
         "types[0].below[0].length = -1: a segment length must be 0 or more (HBL)"),
        (lambda g: setattr(g.types[1], "tip", 0),
         "types[1].tip = 0: the bottom support code must be 1 or more (KSU)"),
        (lambda g: setattr(g.types[0].above[0], "diameter", 0.0),
         "types[0].above[0].diameter = 0: a diameter must be greater than 0 (DOF)"),
    ]
    every = group.copy()
    for edit, named in cases:
        wrong = group.copy()
        edit(wrong)
        edit(every)
        with pytest.raises(kelmarino.InputError) as error:
            kelmarino.analyse(wrong)
        assert (error.value.message, error.value.line) == (named, 0)
    # All at once: every one listed, in the order of the group.
    assert [e.message for e in every.mistakes()] == [cases[i][1] for i in (2, 0, 1)]
    assert group.mistakes() == []
    beyond = group.copy()  # values each allowed, whose loads overflow at the cap centre
    beyond.loads[0].x = beyond.loads[0].FZ = 1e20
    with pytest.raises(kelmarino.InputError) as error:
        beyond.check()
    assert [e.message for e in beyond.mistakes()] == [error.value.message]
    every.piles[2].x = None  # a value that cannot be taken: listed alone, never raised
    assert [e.message for e in every.mistakes()] == ["piles[2].x: None is not a number"]


class Impostor:
    """Not a Pile, but with the attribute descriptors of one."""
    __slots__ = ()
    x, y, type = kelmarino.Pile.x, kelmarino.Pile.y, kelmarino.Pile.type


def test_a_value_that_cannot_be_written_is_named_by_its_part():
    group = kelmarino.read(ROOT / "examples" / "pier.dat")
    cases = [
        (lambda g: setattr(g.types[0].below[1], "m", "soft"),
         "types[0].below[1].m: 'soft' is not a number"),
        (lambda g: setattr(g.types[-1].above[0], "steps", 2.5),
         "types[-1].above[0].steps: 2.5 is not an integer"),
        (lambda g: setattr(g, "JCTR", 2 ** 40), "JCTR: 1099511627776 does not fit an integer"),
        (lambda g: setattr(g.piles[4], "type", 7), "piles[4].type: 7 is not one of the types"),
        (lambda g: setattr(g.supports[0], "stiffness", [1.0] * 35), "supports[0].stiffness: ["),
        (lambda g: delattr(g.loads[1], "x"), "loads[1].x: is missing from the Load"),
        (lambda g: g.piles.__setitem__(0, Impostor()),
         "piles[0]: the Impostor has no type; a Pile is expected"),
    ]
    for edit, named in cases:
        wrong = group.copy()
        edit(wrong)
        for call in (kelmarino.analyse, lambda g: kelmarino.sweep([group, g]),
                     kelmarino.Group.to_data):
            with pytest.raises(kelmarino.InputError) as error:
                call(wrong)
            assert error.value.message.startswith(named) and error.value.line == 0
    # A misspelt value is refused, and a sweep names the place of its wrong group.
    with pytest.raises(AttributeError):
        group.copy().types[0].below[1].M = 1.0
    wrong = group.copy()
    wrong.types[0].below[1].m = -5.0
    with pytest.raises(kelmarino.InputError) as error:
        kelmarino.sweep([group, group, wrong], threads=2)
    assert (error.value.file, error.value.message) == (
        group.name, "types[0].below[1].m = -5: the soil coefficient must be greater than 0 (PMT)")
    assert error.value.__notes__ == ["(group 2 of the sweep, counted from 0)"]
    with pytest.raises(TypeError, match="group 1 is a str"):
        kelmarino.sweep([group, "pier.dat"])
    # NumPy numbers, and a stiffness as 6 rows of 6, are values like any other.
    same = group.copy()
    same.types[0].below[1].m = np.float32(same.types[0].below[1].m)
    same.types[0].below[1].steps = np.int64(same.types[0].below[1].steps)
    same.supports[0].stiffness = np.reshape(same.supports[0].stiffness, (6, 6))
    # A read-only mapping of the types is taken as a dict, which copies and pickles.
    same.types = types.MappingProxyType(same.types)
    same = pickle.loads(pickle.dumps(same.copy()))
    assert bits(kelmarino.analyse(same)) == bits(kelmarino.analyse(group))


def test_values_are_read_as_python_reads_them():
    # A part of a class of the user's, with the values of the pier's, then the class changed so
    # that its m reads twice the value it holds.
    group = kelmarino.read(ROOT / "examples" / "pier.dat")

    class Layer(kelmarino.Below):
        __slots__ = ()
    edited = group.copy()
    edited.types[0].below[1] = Layer(*dataclasses.astuple(group.types[0].below[1]))
    assert bits(kelmarino.analyse(edited)) == bits(kelmarino.analyse(group))
    Layer.m = property(lambda self: 2.0 * kelmarino.Below.m.__get__(self))
    doubled = group.copy()
    doubled.types[0].below[1].m *= 2.0
    assert bits(kelmarino.analyse(edited)) == bits(kelmarino.analyse(doubled))
    assert bits(kelmarino.sweep([edited])[0]) == bits(kelmarino.analyse(doubled))
    # A number whose reading empties, or fills, the list that holds it: the list is read as it
    # was when its reading began.
    plain = group.copy()
    plain.supports[0].stiffness = [1.0] + [0.0] * 35
    for change in (list.clear, lambda values: values.extend([0.0] * 99)):
        class Changing:
            def __float__(self):
                change(stiffness)
                return 1.0
        stiffness = [Changing()] + [0.0] * 35
        changed = group.copy()
        changed.supports[0].stiffness = stiffness
        assert bits(kelmarino.analyse(changed)) == bits(kelmarino.analyse(plain))


# Hostile uses: a call on a copy of the pier (g), its result (r) or its combinations (c); the
# exception it raises; the start of its message, or for an InputError its file and message.
ONE_CASE = {"A": [(0, 0, 1, 0, 0, 0, 0, 0)]}
OVERFLOW = "overflow (a result beyond the range of single-precision reals)"


def overflowing_peaks(g):
    """The pier changed so that its analysis holds but its true peaks overflow."""
    g.loads = [kelmarino.Load(0.0, 0.0, FX=4e37)]
    for t in g.types.values():
        for a in t.above:
            a.steps, a.diameter = 1, 0.1
        for b in t.below:
            b.steps, b.m, b.diameter = 1, b.m * 1e5, 0.1
    return g


def peaks_read_twice(g):
    """The peaks of a result whose true peaks overflow, read twice: the fault is raised at each
    read, never taken for peaks."""
    result = kelmarino.analyse(overflowing_peaks(g))
    with pytest.raises(kelmarino.AnalysisError):
        result.peaks  # pylint: disable=pointless-statement
    return result.peaks


HOSTILE = [
    (lambda g, r, c: setattr(g, "Piles", []), AttributeError, "'Group' object has no attribute"),
    (lambda g, r, c: setattr(g, "jctr", 2), AttributeError, "'Group' object has no attribute"),
    (lambda g, r, c: setattr(g.types[0].below[1], "M", 1.0), AttributeError, "'Below' object"),
    (lambda g, r, c: setattr(g.piles[0], "typ", 1), AttributeError, "'Pile' object"),
    (lambda g, r, c: setattr(g.loads[0], "fx", 1), AttributeError, "'Load' object"),
    (lambda g, r, c: setattr(g, "types", list(g.types.values())), TypeError,
     "Group.types is a mapping {type number: PileType}, not a list"),
    (lambda g, r, c: setattr(g, "piles", None), TypeError, "Group.piles is a list of Pile, not"),
    (lambda g, r, c: setattr(g, "loads", "FX"), TypeError, "Group.loads is a list of Load, not"),
    (lambda g, r, c: setattr(g, "JCTR", 2.0), TypeError, "Group.JCTR is an integer, not a float"),
    (lambda g, r, c: setattr(g, "name", None), TypeError, "Group.name is a str, not"),
    (lambda g, r, c: kelmarino.analyse(g.vary({"piles": []})), kelmarino.InputError,
     ("pier.dat", "piles = 0 piles: 1 to 200 are allowed (PNUM)")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].below[1].m": "soft"})),
     kelmarino.InputError, ("pier.dat", "types[0].below[1].m: 'soft' is not a number")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].axis": (0, 0)})), kelmarino.InputError,
     ("pier.dat", "types[0].axis: (0, 0) does not hold 3 components")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].below": 5})), kelmarino.InputError,
     ("pier.dat", "types[0].below: 5 is not a list")),
    (lambda g, r, c: g.vary([("JCTR", 1)]), TypeError, "vary takes a mapping {path: value}, not"),
    (lambda g, r, c: kelmarino.sweep(g), TypeError, "sweep takes a list of groups, not one Group"),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].below[1]": 5.0})), kelmarino.InputError,
     ("pier.dat", "types[0].below[1]: the float has no length; a Below is expected")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"piles[0].x": None})), kelmarino.InputError,
     ("pier.dat", "piles[0].x: None is not a number")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"piles[0].x": float("nan")})),
     kelmarino.InputError, ("pier.dat", "piles[0].x = nan: a value must be a finite")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"piles": g.piles + [5]})), kelmarino.InputError,
     ("pier.dat", "piles[16]: the int has no type; a Pile is expected")),
    (lambda g, r, c: r.stations(1.5), TypeError, "a pile number is an integer from 1 to 16, not"),
    (lambda g, r, c: r.stations(0), IndexError, "pile 0 outside 1 to 16"),
    (lambda g, r, c: r.stations(-1), IndexError, "pile -1 outside 1 to 16"),
    (lambda g, r, c: r.stations(17), IndexError, "pile 17 outside 1 to 16"),
    (lambda g, r, c: r.ground_station(0), IndexError, "pile 0 outside 1 to 16"),
    (lambda g, r, c: r.ground_station("1"), TypeError, "a pile number is an integer from 1"),
    (lambda g, r, c: c.envelope(17), IndexError, "pile 17 outside 1 to 16"),
    (lambda g, r, c: c.envelope(0), IndexError, "pile 0 outside 1 to 16"),
    (lambda g, r, c: setattr(r, "cap", None), AttributeError, "property 'cap' of 'Result'"),
    (lambda g, r, c: r.cap.__setitem__(0, 1.0), ValueError, "assignment destination is read-"),
    (lambda g, r, c: r.write("sub/"), ValueError, "the base name 'sub/' names no file"),
    (lambda g, r, c: kelmarino.combinations(g, "missing.csv"), kelmarino.InputError,
     ("missing.csv", "[Errno 2] No such file or directory")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, "missing.csv"), kelmarino.InputError,
     ("missing.csv", "[Errno 2] No such file or directory")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": {"A": "x"}}), kelmarino.InputError,
     ("", "combinations[\"C\"][\"A\"]: 'x' is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, {"A": [(0, 0, "x", 0, 0, 0, 0, 0)]}),
     kelmarino.InputError, ("", "loads[\"A\"][0]: 'x' is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, {"A": [(0, 0, None, 0, 0, 0, 0, 0)]}),
     kelmarino.InputError, ("", "loads[\"A\"][0]: None is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": {"A": "1_0"}}),
     kelmarino.InputError, ("", "combinations[\"C\"][\"A\"]: '1_0' is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": {"A": "2.4D3"}}),
     kelmarino.InputError, ("", "combinations[\"C\"][\"A\"]: '2.4D3' is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": {"A": " "}}),
     kelmarino.InputError, ("", "combinations[\"C\"][\"A\"]: ' ' is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, {None: ONE_CASE["A"]}), kelmarino.InputError,
     ("", "loads: None is not a name: a text (or an integer)")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {True: {"A": 1}}), kelmarino.InputError,
     ("", "combinations: True is not a name: a text (or an integer)")),
    (lambda g, r, c: r.stations(np.True_), TypeError, "a pile number is an integer from 1 to 16"),
    (lambda g, r, c: kelmarino.frame([kelmarino.peaks(r)]), TypeError,
     "results[0] is a dict: frame takes the Results"),
    (lambda g, r, c: kelmarino.combinations(g, {"A": [5]}), kelmarino.InputError,
     ("", "loads[\"A\"][0]: 5 is not a load point: a Load, or the 8 values x, y, FX")),
    (lambda g, r, c: kelmarino.combinations(g, [("A", [])]), TypeError, "loads is a file or a"),
    (lambda g, r, c: kelmarino.combinations(g, {"A": kelmarino.Load(0, 0, 1, 0, 0, 0, 0, 0)}),
     kelmarino.InputError, ("", "loads[\"A\"]: Load(")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": [("A", 1.0)]}),
     kelmarino.InputError, ("", "combinations[\"C\"]: [('A', 1.0)] is not a mapping")),
    (lambda g, r, c: kelmarino.combinations(g.vary({"JCTR": 2, "loads": []}), {}), kelmarino.InputError,
     ("", "loads: there is no load case (the group has none of its own: its JCTR is not 1)")),
    (lambda g, r, c: kelmarino.combinations(g, {"A": [(0, 0, 1e30, 0, 0, 0, 0, 0)]},
                                            {"C": {"A": 1e10}}), kelmarino.AnalysisError,
     ("reduction of the loads of combination C", 0,
      "run-time error in the reduction of the loads of combination C: " + OVERFLOW)),
    (lambda g, r, c: kelmarino.combinations(g.vary({"JCTR": 2, "loads": [], "types[0].below[0].steps": 0}),
                                            ONE_CASE), kelmarino.InputError,
     ("pier.dat", "pile 2 has NSG = 0 in below-ground segment 1; a step count must be 1 or")),
    (lambda g, r, c: peaks_read_twice(g), kelmarino.AnalysisError,
     ("pile results", 1, "run-time error in the pile results of pile 1: " + OVERFLOW)),
    (lambda g, r, c: kelmarino.combinations(overflowing_peaks(g), {}), kelmarino.AnalysisError,
     ("pile results", 1, "run-time error in the pile results of pile 1: " + OVERFLOW)),
    (lambda g, r, c: kelmarino.read("missing.dat"), kelmarino.InputError,
     ("missing.dat", "[Errno 2] No such file or directory")),
    (lambda g, r, c: kelmarino.analyse("examples/pier.dat"), TypeError, "the group is a str"),
    (lambda g, r, c: kelmarino.sweep([g], chunk=0, executor=object()), ValueError,
     "chunk must be an integer, 1 or more, not 0"),
    (lambda g, r, c: kelmarino.sweep([g], threads=1.5), ValueError,
     "threads must be an integer, 1 or more, not 1.5"),
    (lambda g, r, c: kelmarino.sweep([g], threads=True), ValueError,
     "threads must be an integer, 1 or more, not True"),
    (lambda g, r, c: kelmarino.parse("1\n", None), TypeError,
     "parse takes the text and the name as str, not str and NoneType"),
    (lambda g, r, c: g.vary({"types[0].below[9].m": 1.0}), IndexError,
     "types[0].below[9].m: index 9 outside 0 to 2"),
    (lambda g, r, c: g.vary({"types[0].below[-1].m": 1.0}), IndexError,
     "types[0].below[-1].m: index -1 outside 0 to 2"),
    (lambda g, r, c: g.vary({"types[5].PEH": 1.0}), KeyError, "'types[5].PEH: 5 is not one"),
    (lambda g, r, c: g.vary({"types[0].below[0].M": 1.0}), AttributeError,
     "types[0].below[0].M: Below has no attribute 'M'"),
    (lambda g, r, c: g.vary({"piles[0][1]": 1.0}), TypeError,
     "piles[0][1]: [1] indexes a Pile, which is no list"),
    (lambda g, r, c: g.vary({"types[0].axis[0][0]": 1.0}), TypeError,
     "types[0].axis[0][0]: a float has no parts to name after it"),
    (lambda g, r, c: g.vary({1: 2.0}), TypeError, "a path is a str such as"),
    (lambda g, r, c: g.vary({"types[0]below[1].m": 1.0}), KeyError,
     "\"'types[0]below[1].m' is not a path of a group"),
    (lambda g, r, c: r.stations(True), TypeError, "a pile number is an integer from 1 to 16"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"types[0].below[1].m": -0.3}, 5, 1), ValueError,
     "types[0].below[1].m: a lognormal needs a mean above 0"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"loads[0].FX": float("inf")}, 5, 1), ValueError,
     "loads[0].FX: a lognormal needs a mean above 0"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"loads[0].FX": (100, 0.1, 3)}, 5, 1), ValueError,
     "'loads[0].FX': (100, 0.1, 3): a path or paths, each with a coefficient of variation"),
    (lambda g, r, c: kelmarino.montecarlo(g, {(): 0.1}, 5, 1), ValueError,
     "(): 0.1: a path or paths"),
    (lambda g, r, c: kelmarino.frame([r], keys={"a": [1, 2]}), ValueError,
     "keys['a'] holds 2 values for 1 results"),
    (lambda g, r, c: kelmarino.frame([r], keys={"pile": [1]}), ValueError,
     "keys['pile'] is the name of a column of the results"),
    (lambda g, r, c: kelmarino.frame([]), ValueError, "frame needs at least one result"),
    # A mapping or a set is no list: a dict gave its keys as the values.
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].axis": {0.0, 1.0, 2.0}})),
     kelmarino.InputError, ("pier.dat", "types[0].axis: {0.0, 1.0, 2.0} is not a list")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].below": {0: g.types[0].below[0]}})),
     kelmarino.InputError, ("pier.dat", "types[0].below: {0: Below(")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"loads[0].FX": 3000 + 5j})), kelmarino.InputError,
     ("pier.dat", "loads[0].FX: (3000+5j) is not a real number")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"loads[0].FX": 10**400})), kelmarino.InputError,
     ("pier.dat", "loads[0].FX = inf: a value must be a finite number (FX)")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": {"A": 10**400}}),
     kelmarino.InputError, ("", "combinations[\"C\"][\"A\"]: inf is not a finite number")),
    (lambda g, r, c: kelmarino.read(str(ROOT / "examples" / "pier.dat") + "\0x"), ValueError,
     "embedded null byte in the path"),
    (lambda g, r, c: r.write("x\0y"), ValueError, "embedded null byte in the base name"),
    # Names of bytes that are not UTF-8, as the system gives them: refused, naming the bytes.
    (lambda g, r, c: kelmarino.read(b"\xff.dat"), ValueError, "the path b'\\xff.dat' is not UTF-8"),
    (lambda g, r, c: r.write("\udcffz"), ValueError, "the base name b'\\xffz' is not UTF-8"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"loads[9].FX": 0.1}, 5, 1), IndexError,
     "loads[9].FX: index 9 outside 0 to 1"),
    (lambda g, r, c: r.write("new\nline"), ValueError,
     "the base name 'new\\nline' holds a control character"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"loads[0].FX": 0.1,
                                              ("loads[0].FX", "loads[0].FY"): 0.2}, 5, 1),
     ValueError, "loads[0].FX: the value of loads[0].FX again; a value is drawn once"),
    (lambda g, r, c: kelmarino.sweep([g] * 20, threads=2, progress=broken_progress),
     RuntimeError, "progress broke"),
    # Values a data file cannot hold: loads the run control code leaves out, types that are not
    # numbered by integers, arrays of one value for numbers.
    (lambda g, r, c: kelmarino.analyse(g.vary({"JCTR": 2})), kelmarino.InputError,
     ("pier.dat", "loads = 2 load points: a group's load points are analysed only with JCTR = 1")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"piles[0].type": -1.0})), kelmarino.InputError,
     ("pier.dat", "piles[0].type: -1.0 is not an integer")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types": {float(k): t for k, t in g.types.items()}})),
     kelmarino.InputError, ("pier.dat", "types: the key -1.0 is not an integer")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types": {**g.types, "0": g.types[0]}})),
     kelmarino.InputError, ("pier.dat", "types: the key '0' is not an integer")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"types[0].PEH": np.array([2.8e6])})),
     kelmarino.InputError, ("pier.dat", "types[0].PEH: array([2800000.]) is not a number")),
    (lambda g, r, c: kelmarino.analyse(g.vary({"loads[0].FX": np.array([1.0, 2.0])})),
     kelmarino.InputError, ("pier.dat", "loads[0].FX: array([1., 2.]) is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, ONE_CASE, {"C": {"A": [2.0]}}),
     kelmarino.InputError, ("", "combinations[\"C\"][\"A\"]: [2.0] is not a number")),
    (lambda g, r, c: kelmarino.combinations(g, b"missing.csv"), kelmarino.InputError,
     ("missing.csv", "[Errno 2] No such file or directory")),
    (lambda g, r, c: kelmarino.montecarlo(g, {"types[0].axis": 0.1}, 5, 1), ValueError,
     "types[0].axis: its value (0.0, 0.0, 1.0) is not a number: only a real value is drawn"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"types[0].PEH": "0.1"}, 5, 1), ValueError,
     "types[0].PEH: a lognormal needs a mean above 0"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"types[0].PEH": 0.1}, True, 1), TypeError,
     "n must be an integer, 1 or more, not True"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"types[0].PEH": 0.1}, 5, 1, extract=lambda r: 1.0),
     TypeError, "extract returns a mapping {name: number}, as peaks does, not a float"),
    (lambda g, r, c: failing_extract(g), ValueError, "(group 1 of the sweep, counted from 0)"),
    (lambda g, r, c: r.write("nodir/a"), FileNotFoundError,
     "[Errno 2] No such file or directory: 'nodir/a.out'"),
    # Names that are no UTF-8 text (a file name's byte as os.fsdecode gives it), a coefficient of
    # variation whose square overflows, a mapping or numbers given where lists of keys belong.
    (lambda g, r, c: kelmarino.analyse(g.vary({"name": "pier\udcff.dat"})), kelmarino.InputError,
     ("the group", "name: 'pier\\udcff.dat' is not UTF-8 text")),
    (lambda g, r, c: kelmarino.combinations(g, {"A\udcff": ONE_CASE["A"]}), kelmarino.InputError,
     ("", "loads: 'A\\udcff' is not UTF-8 text")),
    (lambda g, r, c: kelmarino.montecarlo(g, {"loads[0].FX": 1e200}, 5, 1), ValueError,
     "loads[0].FX: a lognormal needs a mean above 0 and a coefficient of variation from 0 to"),
    (lambda g, r, c: kelmarino.montecarlo(g, {"loads[0].FX": (10**400, 0.1)}, 5, 1), ValueError,
     "loads[0].FX: a lognormal needs"),
    (lambda g, r, c: kelmarino.frame([r, r], keys={"a": {0: 0.5, 1: 2.0}}), TypeError,
     "keys['a'] is one value per result in a list, not a dict"),
    (lambda g, r, c: kelmarino.frame([r], keys=[1]), TypeError, "keys is a mapping {column:"),
    (lambda g, r, c: kelmarino.sweep([g], 4), TypeError,
     "the executor is a concurrent.futures executor, not 4 (threads= gives"),
    (lambda g, r, c: kelmarino.montecarlo("pier.dat", {"loads[0].FX": 0.1}, 2, 1), TypeError,
     "the group is a str, not a kelmarino.Group"),
    (lambda g, r, c: g.vary({"supports": [], "supports[0].x": 1.0}), IndexError,
     "supports[0].x: index 0 of an empty list"),
]


def failing_extract(g):
    """A sweep whose extract fails for its second group: the note of the error names it."""
    with pytest.raises(ZeroDivisionError) as error:
        kelmarino.sweep([g, g], threads=1, extract=lambda r, n=iter(range(2)): 1 / (1 - next(n)))
    raise ValueError(error.value.__notes__[-1])


def broken_progress(done, _total):
    """A progress callback that fails on the third group, on whichever thread finishes it."""
    if done == 3:
        raise RuntimeError("progress broke")


def test_hostile_uses_raise_at_once_and_change_no_result():
    pier = kelmarino.read(ROOT / "examples" / "pier.dat")
    result = kelmarino.analyse(pier)
    before = bits(result)
    cases = kelmarino.combinations(pier, ONE_CASE)
    for number, (call, kind, named) in enumerate(HOSTILE):
        with pytest.raises(kind) as error:
            call(pier.copy(), result, cases)
        if kind is kelmarino.InputError:
            assert (os.path.basename(error.value.file), error.value.line) == (named[0], 0), number
            assert error.value.message.startswith(named[1]), (number, error.value.message)
        elif kind is kelmarino.AnalysisError:
            assert (error.value.stage, error.value.pile) == named[:2], number
            assert str(error.value).startswith(named[2]), (number, str(error.value))
        else:
            assert str(error.value).startswith(named), (number, str(error.value))
    assert bits(kelmarino.analyse(pier)) == before == bits(result)
    default = kelmarino.montecarlo(pier, {"loads[0].FX": 0.1}, 2, 7, extract=None)
    assert default.equals(kelmarino.montecarlo(pier, {"loads[0].FX": 0.1}, 2, 7))


def test_mistakes_are_exceptions_with_their_place():
    text = (ROOT / "examples" / "worked.dat").read_text().replace("2.6E6", "2.6x6", 1)
    with pytest.raises(kelmarino.InputError) as error:
        kelmarino.parse(text, "bad.dat")
    assert (error.value.file, error.value.message) == (
        "bad.dat", 'cannot read "2.6x6" as a real number')
    assert error.value.line == text[:text.index("2.6x6")].count("\n") + 1
    held = kelmarino.read(ROOT / "tests" / "data" / "bad" / "held-pile-without-length.dat")
    with pytest.raises(kelmarino.AnalysisError) as fault:
        kelmarino.analyse(held)
    assert (fault.value.stage, fault.value.pile) == ("lateral stiffness", 1)


def test_errors_cross_processes_with_their_fields():
    wrong = kelmarino.read(ROOT / "examples" / "pier.dat")
    wrong.types[0].below[1].m = "soft"
    held = kelmarino.read(ROOT / "tests" / "data" / "bad" / "held-pile-without-length.dat")
    errors = []
    for group in (wrong, held):
        with pytest.raises((kelmarino.InputError, kelmarino.AnalysisError)) as error:
            kelmarino.analyse(group)
        errors.append(error.value)

    def fields(error):
        return type(error), str(error), vars(error)
    assert [fields(pickle.loads(pickle.dumps(e))) for e in errors] == [fields(e) for e in errors]
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        for group, error in zip((wrong, held), errors):
            with pytest.raises(type(error)) as crossed:
                list(pool.map(kelmarino.analyse, [group]))
            assert fields(crossed.value) == fields(error)
        # Results shipped whole have their true peaks found on the worker, each group's own fault.
        with pytest.raises(kelmarino.AnalysisError) as peaks:
            pier = kelmarino.read(ROOT / "examples" / "pier.dat")
            kelmarino.sweep([pier, overflowing_peaks(pier.copy())], pool)
        assert peaks.value.__notes__ == ["(group 1 of the sweep, counted from 0)"]
        # An error or an answer of extract that cannot cross back is the TypeError that says so.
        for extract, text in ((raise_two_part_error, "TwoPartError: pile 3: 1.5; it cannot be "),
                              (answer_a_local_function, "the answer of extract, a function; it")):
            with pytest.raises(TypeError, match=re.escape(text)) as crossed:
                kelmarino.sweep([pier, pier], pool, extract=extract)
            assert crossed.value.__notes__ == ["(group 0 of the sweep, counted from 0)"]


class TwoPartError(Exception):
    def __init__(self, pile, value):
        super().__init__(f"pile {pile}: {value}")


def raise_two_part_error(_result):
    raise TwoPartError(3, 1.5)


def answer_a_local_function(result):
    return lambda: result


def test_a_damaged_pickled_result_is_refused_and_never_read_beyond_its_numbers():
    group = kelmarino.read(ROOT / "examples" / "worked.dat")
    result = kelmarino.analyse(group)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):  # 0 and 1 too, whose parts have slots
        back = pickle.loads(pickle.dumps(result, protocol))
        assert bits(back) == bits(result) and back.group == group, protocol
    with pytest.raises(TypeError):  # only in its Result, so that no pickle leaves one unfilled
        pickle.dumps(result._analysis)
    state = result._analysis.state()
    damaged = [state[:n] for n in range(0, len(state), 61)] + [state + b"\0"]
    damaged += [state[:i] + bytes([state[i] ^ 0xFF]) + state[i + 1:]
                for i in range(len(state))]  # every byte: a count, an index, a number
    for bad in damaged:
        with pytest.raises(ValueError, match="not the state of an analysis"):
            kelmarino._core.analysis_of_state(bad)
    assert len(damaged) > 7000


def bits(result):
    arrays = [result.cap, result.heads, result.stiffness]
    arrays += [result.stations(g)[q] for g in range(1, len(result.heads) + 1)
               for q in kelmarino.QUANTITIES]
    return b"".join(a.tobytes() for a in arrays)


def test_threads_and_sweeps_give_the_sequential_results():
    groups = [kelmarino.read(ROOT / "examples" / f"{n}.dat") for n in EXAMPLES * 3]
    sequential = [bits(kelmarino.analyse(g)) for g in groups]
    results = [None] * len(groups)

    def analyse_every_other(first):
        for i in range(first, len(groups), 2):
            results[i] = bits(kelmarino.analyse(groups[i]))
    threads = [threading.Thread(target=analyse_every_other, args=(i,)) for i in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == sequential
    # The station arrays share their result's memory and keep it while they live; no array can
    # change the numbers the result writes.
    kept = kelmarino.analyse(groups[0]).stations(1)
    [kelmarino.analyse(g) for g in groups]
    assert kept["MY"].tobytes() == kelmarino.analyse(groups[0]).stations(1)["MY"].tobytes()
    with pytest.raises(ValueError, match="read-only"):
        kept["MY"][0] = 0.0
    assert [bits(r) for r in kelmarino.sweep(groups)] == sequential
    assert [bits(r) for r in kelmarino.sweep(groups, threads=3)] == sequential
    assert [bits(r) for r in kelmarino.sweep(groups, threads=10**6)] == sequential  # as many as groups
    with pytest.raises(ValueError, match="threads must be an integer, 1 or more, not 0"):
        kelmarino.sweep(groups, threads=0)
    # A SystemExit of extract on another thread than the caller's ends the sweep with it: the
    # caller's first extract waits until the other thread has raised.
    raised = threading.Event()

    def leaving(result):
        if threading.current_thread() is threading.main_thread():
            raised.wait(10)
            return kelmarino.peaks(result)
        raised.set()
        raise SystemExit(3)
    with pytest.raises(SystemExit):
        kelmarino.sweep(groups, threads=2, extract=leaving)
    told = []
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        pooled = kelmarino.sweep(groups, pool)
        assert [bits(r) for r in pooled] == sequential
        assert all(r.group is g for r, g in zip(pooled, groups))  # the caller's, not a copy
        assert kelmarino.sweep(groups, pool, chunk=5, extract=bits, progress=lambda done, total:
                               told.append((done, total))) == sequential
    assert told[-1] == (12, 12) and told == sorted(told)  # as chunks of 5 finish


def test_a_variant_shares_what_it_does_not_change_and_changes_no_other_group():
    pier = kelmarino.read(ROOT / "examples" / "pier.dat")
    before = bits(kelmarino.analyse(pier))
    variant = pier.vary({"types[0].below[1].m": 2.0 * pier.types[0].below[1].m, "JCTR": 1})
    assert variant.types[0].below[1].m == 2.0 * pier.types[0].below[1].m
    assert variant.types[0].below[0] is pier.types[0].below[0] and variant.piles is pier.piles
    assert variant.types[-1] is pier.types[-1] and variant.types[0] is not pier.types[0]
    doubled = pier.copy()
    doubled.types[0].below[1].m *= 2.0
    assert bits(kelmarino.analyse(variant)) == bits(kelmarino.analyse(doubled))
    assert bits(kelmarino.analyse(pier)) == before


# Long calls on a group at the capacities, each stopped by Ctrl-C held down a second after it
# began: the call waits for its threads, and a process pool's chunks not begun are cancelled.
LONG_CALLS = {
    "sweep": "kelmarino.sweep([group] * 2000)",
    "sweep on a process pool": "kelmarino.sweep([group] * 2000, ProcessPoolExecutor(2), chunk=20)",
    "combinations": "kelmarino.combinations(group, {'DL': [(0, 0, 100, 0, 9000, 0, 0, 0)]}, "
                    "combinations_file)",
}


@pytest.mark.parametrize("call", LONG_CALLS)
def test_ctrl_c_stops_a_long_call_within_a_second(call, tmp_path):
    # The call's KeyboardInterrupt is timed; a process pool ends its running chunks after it
    # (small ones here, so that the process ends soon on a loaded machine too). The 100,000
    # combinations are a file, which the library reads: as a mapping, Python's reading of it could
    # still run when Ctrl-C comes on a loaded machine.
    combinations_file = tmp_path / "c.combinations.csv"
    combinations_file.write_text("combination,DL\n" +
                                 "".join(f"C{i},{1.0 + i / 1e5}\n" for i in range(100000)))
    script = ("import kelmarino, signal, sys\nfrom concurrent.futures import ProcessPoolExecutor\n"
              f"group = kelmarino.read({str(ROOT / 'tests/data/capacity.dat')!r})\n"
              f"combinations_file = {str(combinations_file)!r}\n"
              f"print('started', flush=True)\ntry:\n    {LONG_CALLS[call]}\n"
              "except KeyboardInterrupt:\n    while True:  # Ctrl-C still held once the call is over\n"
              "        try:\n            signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
              "            break\n        except KeyboardInterrupt:\n            pass\n"
              "    sys.stdout.write('stopped\\n')\n    sys.stdout.flush()\n    raise\n"
              "print('finished')\n")
    process = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    assert process.stdout.readline() == "started\n"
    time.sleep(1.0)
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    for _ in range(20):  # held down while the call stops
        time.sleep(0.001)
        process.send_signal(signal.SIGINT)
    assert process.stdout.readline() == "stopped\n"
    assert time.monotonic() - sent < 1.0
    out, errors = process.communicate(timeout=60)
    assert "finished" not in out and "KeyboardInterrupt" in errors
    assert process.returncode == -signal.SIGINT, errors  # not an abort as Python ends


# A file of 101 piles of types 0 to 99 and -1, every type a data file can name: the program
# runs it, and so does the package.
def test_every_file_the_program_runs_the_package_reads(tmp_path):
    block = "0 1 0 0 1\n1 2 1.2 4\n1 8 1.2 5000 30 8\n10000 2.6E6 1\n"
    text = "* control\n1\n1\n0 0\n100 50 2000 0 0 0\n*end\n* piles\n101 0\n"
    text += "".join(f"{3 * (p % 10)} {3 * (p // 10)}\n" for p in range(101))
    text += "*end\n* types\n" + " ".join(map(str, range(100))) + " -1\n<0>\n" + block
    text += "".join(f"<{t:2d}>\n" + block for t in range(1, 100)) + "<-1>\n0\n*end\n* springs\n*end\n"
    (tmp_path / "types.dat").write_text(text)
    kelmarino.analyse(kelmarino.read(tmp_path / "types.dat")).write(tmp_path / "again")
    build = Path(kelmarino.__file__).parents[2]
    subprocess.run([str(build / "kelmarino"), "-q", str(tmp_path / "types")], check=True)
    assert (tmp_path / "types.pos").read_bytes() == (tmp_path / "again.pos").read_bytes()


def test_a_sweep_runs_on_a_dask_cluster_and_its_errors_come_back_with_their_fields():
    distributed = pytest.importorskip(
        "distributed", reason="python3-distributed is not installed: the Dask sweep is not tested")
    groups = [kelmarino.read(ROOT / "examples" / f"{n}.dat") for n in EXAMPLES] * 50
    wrong = groups[0].vary({"types[0].below[0].length": -1.0})
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        executor = client.get_executor()
        results = kelmarino.sweep(groups, executor, chunk=60)
        extracted = kelmarino.sweep(groups, executor, extract=kelmarino.peaks)
        with pytest.raises(kelmarino.InputError) as error:
            kelmarino.sweep(groups[:7] + [wrong], executor)
    assert [bits(r) for r in results] == [bits(kelmarino.analyse(g)) for g in groups]
    assert extracted == [kelmarino.peaks(r) for r in results]
    assert (error.value.file, error.value.line, error.value.message) == (
        wrong.name, 0, "types[0].below[0].length = -1: a segment length must be 0 or more (HBL)")
    assert error.value.__notes__ == ["(group 7 of the sweep, counted from 0)"]


def test_frames_hold_every_pile_top_and_station_in_float64_with_units():
    pd = pytest.importorskip("pandas", reason="python3-pandas is not installed")
    result = kelmarino.analyse(kelmarino.read(ROOT / "examples" / "pier.dat"))
    heads, stations = result.to_frame()
    assert list(heads.columns) == ["pile", "x", "y", "type", *kelmarino.HEADS]
    assert heads.iloc[0, :4].tolist() == [1.0, -4.5, -4.5, -1.0]
    typed = kelmarino.read(ROOT / "examples" / "pier.dat").vary({"piles[0].type": np.int64(-1)})
    assert kelmarino.analyse(typed).to_frame()[0].type[0] == -1.0  # the key of types it found
    assert len(stations) == sum(len(result.stations(g)["Z"]) for g in range(1, 17))
    assert set(stations.dtypes) == {np.dtype(np.float64)}
    pile3 = stations[stations.pile == 3]
    assert pile3.MY.tolist() == result.stations(3)["MY"].tolist()
    kg = result.ground_station(3)  # blank above the ground line, as in the report
    assert pile3.PSX.isna().tolist() == [k < kg for k in range(1, len(pile3) + 1)]
    assert pile3.depth.iloc[kg - 1] == 0.0 and pile3.station.iloc[-1] == len(pile3)
    assert stations.attrs["units"]["MY"] == "t*m" and heads.attrs["units"]["UX"] == "m"
    study = kelmarino.frame([result, result], keys={"m factor": [1.0, 2.0]})
    assert len(study) == 2 * len(stations) and study["m factor"].iloc[-1] == 2.0
    assert study.iloc[len(stations):, 1:].reset_index(drop=True).equals(stations)
    for keys in ({"span": [(10.0, 20.0), (30.0, 40.0)]}, pd.DataFrame({"span": [1.5, 2.5]})):
        tops = kelmarino.frame([result, result], keys=keys, what="heads")
        assert len(tops) == 32 and tops.columns[0] == "span" and tops.columns[1] == "pile"
        assert tops["span"].iloc[16] == list(keys["span"])[1] and not tops.UX.isna().any()
    assert isinstance(study, pd.DataFrame)
    xarray = pytest.importorskip("xarray", reason="python3-xarray is not installed")
    data = result.to_xarray()
    assert isinstance(data, xarray.Dataset) and data["MY"].attrs["units"] == "t*m"
    assert data["MY"].sel(pile=3).values[:len(pile3)].tolist() == pile3.MY.tolist()


def test_the_foundation_stiffness_is_formed_for_every_run_control_code():
    group = kelmarino.read(ROOT / "examples" / "pier.dat")
    stiffness = kelmarino.analyse(group).foundation_stiffness
    assert stiffness.shape == (6, 6) and stiffness.dtype == np.float32
    assert np.allclose(stiffness, stiffness.T, atol=1e-6 * stiffness.max())
    assert (np.diag(stiffness) > 0).all()
    for code in (2, 3):
        other = group.vary({"JCTR": code, "INO": 1, "loads": []})
        assert kelmarino.analyse(other).foundation_stiffness.tobytes() == stiffness.tobytes()


def test_a_monte_carlo_study_is_reproducible_and_its_draws_are_what_was_analysed():
    pytest.importorskip("pandas", reason="python3-pandas is not installed")
    pier = kelmarino.read(ROOT / "examples" / "pier.dat")
    vary = {("types[0].below[0].m", "types[1].below[0].m"): 0.3, "loads[0].FX": (100.0, 0.1)}
    study = kelmarino.montecarlo(pier, vary, 30, seed=7)
    assert list(study.columns) == ["types[0].below[0].m", "loads[0].FX", "UX", "UY", "UZ", "M",
                                   "N"]
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        assert study.equals(kelmarino.montecarlo(pier, vary, 30, seed=7, executor=pool, chunk=8))
    assert not study.equals(kelmarino.montecarlo(pier, vary, 30, seed=8))
    row = study.iloc[29]
    drawn = pier.vary({"types[0].below[0].m": row.iloc[0], "types[1].below[0].m": row.iloc[0],
                       "loads[0].FX": row.iloc[1]})
    assert kelmarino.peaks(kelmarino.analyse(drawn)) == row.iloc[2:].to_dict()
    assert abs(study["loads[0].FX"].mean() / 100.0 - 1) < 0.1


def test_the_manual_chapter_runs(tmp_path, monkeypatch):
    chapter = (ROOT / "docs" / "python.md").read_text()
    code = "\n".join(re.findall(r"```python\n(.*?)```", chapter, re.S))
    assert "kelmarino.sweep" in code and "n=10_000" in code
    code = code.replace("n=10_000", "n=100")  # the Monte-Carlo study, small
    if "distributed" not in sys.modules:
        pytest.importorskip("distributed", reason="python3-distributed is not installed")
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "docs/python.md", "exec"), {"__name__": "chapter"})
    with open("pier-study.csv") as file:
        assert len(file.readlines()) == 22
    assert Path("pier-montecarlo.png").stat().st_size > 0


def test_files_are_replaced_not_written_through_and_inputs_are_regular_files(tmp_path):
    data = tmp_path / "w.dat"
    data.write_bytes((ROOT / "examples" / "worked.dat").read_bytes())
    (tmp_path / "w.pos").symlink_to("w.dat")
    group = kelmarino.read(data)
    kelmarino.analyse(group).write(tmp_path / "w")
    assert data.read_bytes() == (ROOT / "examples" / "worked.dat").read_bytes()
    assert (tmp_path / "w.pos").read_bytes() == (EXPECTED / "worked.pos").read_bytes()
    assert not [p for p in tmp_path.iterdir() if p.name.startswith(".")]
    os.mkfifo(tmp_path / "pipe")
    rows = [  # a call, the exception it raises, the end of its message
        (lambda: kelmarino.read("/dev/zero"), kelmarino.InputError,
         "/dev/zero: a character device, not a regular file"),
        (lambda: kelmarino.read(tmp_path / "pipe"), kelmarino.InputError,
         "pipe: a named pipe, not a regular file"),
        (lambda: kelmarino.combinations(group, tmp_path / "pipe"), kelmarino.InputError,
         "pipe: a named pipe, not a regular file"),
    ]
    for call, kind, message in rows:
        raised = []

        def run(call=call):
            try:
                call()
            except Exception as error:  # noqa: BLE001, the row checks what it is
                raised.append(error)
        worker = threading.Thread(target=run, daemon=True)
        worker.start()
        worker.join(5)
        assert not worker.is_alive(), f"{message}: still waiting"
        assert isinstance(raised[0], kind) and str(raised[0]).endswith(message), raised


def test_the_package_is_installed_with_its_metadata_and_runs_like_the_program(tmp_path):
    package = Path(kelmarino.__file__).parent
    assert (package / "py.typed").exists() and (package / "_core.pyi").exists()
    assert kelmarino.__version__.startswith(importlib.metadata.version("kelmarino"))
    assert repr(kelmarino.read(ROOT / "examples" / "pier.dat").piles[0]) == \
        "Pile(x=-4.5, y=-4.5, type=-1)"
    (tmp_path / "pier.dat").write_bytes((ROOT / "examples" / "pier.dat").read_bytes())
    (tmp_path / "-pier.dat").write_bytes((ROOT / "examples" / "pier.dat").read_bytes())
    (tmp_path / "held.dat").write_bytes(
        (ROOT / "tests" / "data" / "bad" / "held-pile-without-length.dat").read_bytes())
    runs = [subprocess.run([sys.executable, "-m", "kelmarino", *names], cwd=tmp_path,
                           capture_output=True, text=True)
            for names in (["pier"], ["held.dat"], ["--help"], ["sub/"], [], ["sub/.."],
                          ["pi\x1b[31mer"], ["-q", "pier"], ["pier", "pier"], ["--version"],
                          ["-"], ["--", "-pier"])]
    assert [r.returncode for r in runs[2:]] == [0, 2, 2, 2, 2, 2, 2, 0, 2, 0]
    assert (tmp_path / "-pier.out").read_bytes() == (EXPECTED / "pier.out").read_bytes()
    assert runs[2].stdout.startswith("usage: ")
    assert "unrecognized arguments: -q" in runs[7].stderr, runs[7].stderr
    assert runs[9].stdout == f"kelmarino {kelmarino.__version__}\n"
    assert runs[10].stderr.startswith("python3 -m kelmarino: the base name '-' begins with '-'")
    assert runs[6].stderr.startswith("python3 -m kelmarino: the base name holds a control character")
    assert (runs[0].returncode, runs[0].stdout, runs[0].stderr) == (0, "", "")
    (tmp_path / "sub" / "pier.out").mkdir(parents=True)
    (tmp_path / "sub" / "pier.dat").write_bytes((tmp_path / "pier.dat").read_bytes())
    held = subprocess.run([sys.executable, "-m", "kelmarino", "sub/pier"], cwd=tmp_path,
                          capture_output=True, text=True)
    assert (held.returncode, held.stderr) == (1, "run-time error opening sub/pier.out: Is a "
                                                 "directory\n")
    for extension in (".out", ".pos"):
        assert (tmp_path / f"pier{extension}").read_bytes() == \
            (EXPECTED / f"pier{extension}").read_bytes()
    # As the program: ".dat" alone is a base name; a standard output or error closed or full is
    # no traceback (a full one ends with exit status 1, the files written), and an interrupt ends
    # the run by its signal.
    (tmp_path / ".dat.dat").write_text((ROOT / "examples" / "worked.dat").read_text()
                                       .replace("0.0 0.0\n", "0.0 1e-50\n", 1))
    module = f"'{sys.executable}' -m kelmarino"
    shell = [subprocess.run(["bash", "-c", command], cwd=tmp_path, capture_output=True, text=True)
             for command in (f"exec 2>&-; {module} .dat", f"{module} --help >/dev/full",
                             f"{module} .dat 2>/dev/full", f"{module} .dat >&-")]
    shell.append(subprocess.run([sys.executable, "-c", "import kelmarino.__main__ as m; m.main = "
                                 "lambda arguments: exec('raise KeyboardInterrupt'); m.run([])"],
                                capture_output=True, text=True))
    assert [r.returncode for r in shell] == [0, 1, 1, 0, -signal.SIGINT], shell
    assert (tmp_path / ".dat.out").read_bytes() == (EXPECTED / "worked.out").read_bytes()
    assert shell[1].stderr == "run-time error writing the standard output: No space left on device\n"
    assert shell[3].stderr.startswith('warning in .dat.dat, line 4: "1e-50" reads as 0')
    assert shell[4].stderr == ""  # no traceback
    too_long = kelmarino.analyse(kelmarino.read(tmp_path / "pier.dat"))
    with pytest.raises(OSError) as raised:
        too_long.write(tmp_path / ("b" * 245))
    assert (raised.value.errno, Path(raised.value.filename).name) == (errno.ENAMETOOLONG,
                                                                      "b" * 245 + ".out")
    assert (runs[1].returncode, runs[1].stdout, runs[1].stderr) == (
        1, "", "run-time error in the lateral stiffness of pile 1: singular head-to-bottom "
        "relation (a pile without length held at its bottom)\n")
