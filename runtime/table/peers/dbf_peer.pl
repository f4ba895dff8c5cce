#!/usr/bin/perl
# Reads and writes .DBF tables with the XBase module (libdbd-xbase-perl), for the compatibility
# tests. dump FILE prints the field names and one line per record; write BASE makes BASE.dbf.
# Exit status 77 when the module is missing.
use strict;
use warnings;

eval { require XBase; 1 } or exit 77;

my ($cmd, $path) = @ARGV;

sub fmt {
    my ($type, $v) = @_;
    return "~" unless defined $v;
    if ($type eq 'L') { return $v ? "T" : "F"; }
    if ($type eq 'N' || $type eq 'F') { return sprintf("%.4f", $v); }
    if ($type eq 'D') { return $v =~ /^\s*0?\s*$/ ? "~" : $v; }
    $v =~ s/ +$//;
    return unpack("H*", $v);
}

if ($cmd eq 'dump') {
    my $t = XBase->new($path) or die XBase->errstr;
    my @names = $t->field_names;
    my @types = $t->field_types;
    print "fields ", join(" ", map { uc } @names), "\n";
    for my $i (0 .. $t->last_record) {
        my ($deleted, @values) = $t->get_record($i);
        my @out = ($deleted ? "*" : " ");
        push @out, fmt($types[$_], $values[$_]) for 0 .. $#values;
        print join("|", @out), "\n";
    }
    $t->close;
} elsif ($cmd eq 'write') {
    my $t = XBase->create(name => $path,
        field_names => ['NAME', 'AMOUNT', 'BORN', 'MEMBER'],
        field_types => ['C', 'N', 'D', 'L'],
        field_lengths => [10, 8, 8, 1],
        field_decimals => [0, 2, 0, 0]) or die XBase->errstr;
    $t->set_record(0, 'ann', 1.5, '19991231', 1);
    $t->set_record(1, join('', map { chr } 0x80 .. 0x89), -2.25, '', 0);
    $t->set_record(2, 'cy', 10000, '20000229', undef);
    $t->set_record(3, 'dee', 0.01, '19000101', 1);
    $t->delete_record(1);
    $t->close;
}
