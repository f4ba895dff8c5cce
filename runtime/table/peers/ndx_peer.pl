#!/usr/bin/perl
# Walks and searches .NDX indexes with XBase::Index (libdbd-xbase-perl), for the compatibility
# tests. walk FILE prints one line per entry in index order: the key (hex for character keys,
# %.4f for numeric ones) and the record number. seek FILE KEY... prints the record number of the
# first entry not less than each key (0 when none). Exit status 77 when the module is missing.
use strict;
use warnings;

eval { require XBase::Index; 1 } or exit 77;

my ($cmd, $path, @keys) = @ARGV;
my $index = XBase::Index->new($path) or die XBase::Index->errstr;
my $numeric = $index->{'key_type'};

sub show {
    my ($key) = @_;
    return $numeric ? sprintf("%.4f", $key) : unpack("H*", $key);
}

if ($cmd eq 'walk') {
    $index->prepare_select;
    while (my ($key, $recno) = $index->fetch) {
        print show($key), " $recno\n";
    }
} elsif ($cmd eq 'seek') {
    for my $k (@keys) {
        $index->prepare_select_eq($numeric ? $k + 0 : $k);
        my ($key, $recno) = $index->fetch;
        print defined $recno ? "$recno\n" : "0\n";
    }
}
